// Whether the tutor panel is shown (the main window draws it while `showTutorPanel` is true), and
// the question the tutor hands to the assistant: the Copilot panel opens in its tutor mode and
// takes `question` when it is shown.
export class TutorStore {
  showTutorPanel = $state(false);
  /** The Copilot's mode: "tutor" after a question from the tutor; the Copilot resets it when it closes. */
  copilotMode = $state<"copilot" | "tutor">("copilot");
  /** The question waiting for the Copilot, or null once it has taken it. */
  question = $state<string | null>(null);
  /** Counts the requests to chat with the tutor; a shown Copilot turns to tutor mode on each. */
  chatRequests = $state(0);

  open(): void {
    this.showTutorPanel = true;
  }

  close(): void {
    this.showTutorPanel = false;
  }

  /** Closes the tutor and leaves the question for the Copilot in tutor mode. */
  askAi(question: string): void {
    this.close();
    this.copilotMode = "tutor";
    this.question = question;
  }

  /** The Copilot (shown by the caller) opens, or turns, to its tutor mode. */
  openChat(): void {
    this.copilotMode = "tutor";
    this.chatRequests += 1;
  }

  /** The Copilot takes the waiting question. */
  takeQuestion(): string | null {
    const q = this.question;
    this.question = null;
    return q;
  }
}

export const tutor = new TutorStore();
