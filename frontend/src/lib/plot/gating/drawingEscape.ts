// Escape ends drawing: when a drawing tool is active, the key did not come from a text field and
// no modal dialog is open, the gate toolbar takes the Escape and the plots do not treat it as
// the step up one drill-down level.

const consumed = new WeakSet<Event>();

function fromEditable(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== "function") return false;
  const el = target as HTMLElement;
  return !!el.closest("input, textarea, select") || el.isContentEditable === true;
}

function modalOpen(doc: Document | undefined): boolean {
  if (!doc) return false;
  return !!doc.querySelector("[role='dialog']:not([aria-modal='false']), [aria-modal='true']");
}

/** Whether the gate toolbar takes this Escape (rule of the drawing tools). */
function takes(event: KeyboardEvent, mode: string | null, doc: Document | undefined): boolean {
  return event.key === "Escape" && !event.defaultPrevented && mode !== null && !fromEditable(event.target) && !modalOpen(doc);
}

/** Takes the Escape when it ends drawing: marks it handled and answers true. */
export function consumeDrawingEscape(event: KeyboardEvent, mode: string | null, doc = globalThis.document): boolean {
  if (!takes(event, mode, doc)) return false;
  event.preventDefault();
  consumed.add(event);
  return true;
}

/** True for an Escape the gate toolbar consumed or would consume. */
export function isDrawingEscape(event: KeyboardEvent, mode: string | null, doc = globalThis.document): boolean {
  return consumed.has(event) || takes(event, mode, doc);
}
