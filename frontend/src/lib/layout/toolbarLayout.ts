// How the header toolbar fits its width: everything on one row with the button labels, on one
// row with the labels of the workspace and file buttons left out (their icons and tooltips
// stay), or the file's analysis row on a second row below the rest.

/** Widths of the toolbar's parts in pixels, each measured at its least. */
export interface ToolbarWidths {
  /** The room the toolbar has. */
  available: number;
  /** The workspace and file buttons without their labels, with the gaps between them. */
  start: number;
  /** What the labels of those buttons add. */
  labels: number;
  /** The analysis row of the active file; 0 without one. */
  analysis: number;
  /** The right-hand group with the workspace name at its least. */
  end: number;
  /** The gap between two parts. */
  gap: number;
}

export interface ToolbarLayout {
  /** The analysis row goes below the rest. */
  rows: boolean;
  /** The workspace and file buttons show their icons only. */
  compact: boolean;
}

/** The roomiest layout that fits: one row with labels, one row without, then two rows (with labels when the first row has room for them). */
export function toolbarLayout(w: ToolbarWidths): ToolbarLayout {
  const row = (...parts: number[]) => {
    const present = parts.filter((p) => p > 0);
    return present.reduce((sum, p) => sum + p, 0) + w.gap * Math.max(0, present.length - 1);
  };
  // Half a pixel of slack: measured widths are fractional.
  const fits = (width: number) => width <= w.available + 0.5;
  if (fits(row(w.start + w.labels, w.analysis, w.end))) return { rows: false, compact: false };
  if (fits(row(w.start, w.analysis, w.end))) return { rows: false, compact: true };
  if (w.analysis === 0) return { rows: false, compact: true };
  return { rows: true, compact: !fits(row(w.start + w.labels, w.end)) };
}
