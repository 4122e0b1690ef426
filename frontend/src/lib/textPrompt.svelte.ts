// The page's one dialog for entering a line of text. A new request answers a pending one with null.

export interface TextPromptOptions {
  title: string;
  label?: string;
  placeholder?: string;
  initial?: string;
  confirmLabel?: string;
  allowEmpty?: boolean;
}

export class TextPromptService {
  open = $state(false);
  title = $state("");
  label = $state("");
  placeholder = $state("");
  value = $state("");
  confirmLabel = $state("");
  allowEmpty = $state(false);
  canSubmit = $derived(this.allowEmpty || this.value.trim() !== "");
  #resolve: ((text: string | null) => void) | null = null;

  request(options: TextPromptOptions): Promise<string | null> {
    this.#finish(null);
    this.title = options.title;
    this.label = options.label ?? "";
    this.placeholder = options.placeholder ?? "";
    this.value = options.initial ?? "";
    this.confirmLabel = options.confirmLabel ?? "";
    this.allowEmpty = options.allowEmpty ?? false;
    this.open = true;
    return new Promise((resolve) => {
      this.#resolve = resolve;
    });
  }

  submit(): void {
    if (this.canSubmit) this.#finish(this.value);
  }

  cancel(): void {
    this.#finish(null);
  }

  #finish(text: string | null): void {
    const resolve = this.#resolve;
    this.#resolve = null;
    this.open = false;
    this.value = "";
    resolve?.(text);
  }
}
