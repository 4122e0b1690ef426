// How the header toolbar fits its width: everything on one row with the button labels, on one
// row with the labels of the workspace and file buttons left out (their icons and tooltips
// stay), then also with the analysis launchers in one menu, then also with the workspace name in
// the file's information bar below, or the file's analysis row on a second row below the rest.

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
  /** What the analysis row gives up with its launchers in one menu; 0 when it has none. */
  launchers?: number;
  /** What the right-hand group gives up without the workspace name; 0 without a name. */
  name?: number;
  /** The gap between two parts. */
  gap: number;
}

export interface ToolbarLayout {
  /** The analysis row goes below the rest. */
  rows: boolean;
  /** The workspace and file buttons show their icons only. */
  compact: boolean;
  /** The analysis launchers are one menu. */
  menu: boolean;
  /** The workspace name is shown in the file's information bar instead. */
  nameBelow: boolean;
}

/**
 * The roomiest layout that fits: one row with labels, one row without, one row with the launchers
 * in a menu, one row with the workspace name below as well, then two rows (with labels when the
 * first row has room for them).
 */
export function toolbarLayout(w: ToolbarWidths): ToolbarLayout {
  const row = (...parts: number[]) => {
    const present = parts.filter((p) => p > 0);
    return present.reduce((sum, p) => sum + p, 0) + w.gap * Math.max(0, present.length - 1);
  };
  // Half a pixel of slack: measured widths are fractional.
  const fits = (width: number) => width <= w.available + 0.5;
  const one = { rows: false, menu: false, nameBelow: false };
  if (fits(row(w.start + w.labels, w.analysis, w.end))) return { ...one, compact: false };
  if (fits(row(w.start, w.analysis, w.end))) return { ...one, compact: true };
  if (w.analysis === 0) return { ...one, compact: true };
  const launchers = w.launchers ?? 0;
  const name = w.name ?? 0;
  if (launchers > 0 && fits(row(w.start, w.analysis - launchers, w.end))) return { ...one, compact: true, menu: true };
  if (name > 0 && fits(row(w.start, w.analysis - launchers, w.end - name))) return { rows: false, compact: true, menu: launchers > 0, nameBelow: true };
  return { rows: true, compact: !fits(row(w.start + w.labels, w.end)), menu: false, nameBelow: false };
}
