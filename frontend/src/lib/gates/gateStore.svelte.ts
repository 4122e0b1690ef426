// The page's gate hierarchy as the main window and the Files panel see it: the gates, the
// selected one, and counting them on files. Drawing and editing gates fill it.

export interface GateRecord {
  id: string;
  name: string;
}

export class GateStore {
  gates = $state<GateRecord[]>([]);
  selectedGateId = $state<string | null>(null);
  /** The gate shape the next drag on a plot draws, or null to navigate. */
  drawingMode = $state<"rectangle" | "polygon" | "ellipse" | "quadrant" | "range" | null>(null);

  /** Counts every gate on one file (one file after another when called in a loop). */
  async evaluateAllGates(_path: string): Promise<void> {}

  /** Counts the gates whose count on this file is not known yet. */
  async evaluateMissing(_path: string): Promise<void> {}

  removeGate(id: string): void {
    this.gates = this.gates.filter((g) => g.id !== id);
    if (this.selectedGateId === id) this.selectedGateId = null;
  }

  clearAll(): void {
    this.gates = [];
    this.selectedGateId = null;
  }

  undo(): void {}
  redo(): void {}
}
