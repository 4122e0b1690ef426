// Dragging an element onto drop targets marked by an attribute, with pointer events. A press
// becomes a drag only after the pointer moved `threshold` pixels; the click that ends a real drag
// is swallowed.

export interface PointerDragOptions {
  attr: string;
  threshold?: number;
  hitTest?: (x: number, y: number) => Element | null;
  onStart?: () => void;
  onOver?: (value: string | undefined) => void;
  onDrop?: (value: string) => void;
  onEnd?: () => void;
}

const NOT_DRAGGABLE = "input, textarea, select, button, [contenteditable=''], [contenteditable='true']";

export function startPointerDrag(down: PointerEvent, options: PointerDragOptions): () => void {
  const noop = () => {};
  if (down.button !== 0) return noop;
  const origin = down.target instanceof Element ? down.target : null;
  if (origin?.closest(NOT_DRAGGABLE)) return noop;
  const threshold = options.threshold ?? 4;
  const hitTest = options.hitTest ?? ((x: number, y: number) => document.elementFromPoint(x, y));
  const startX = down.clientX;
  const startY = down.clientY;
  let dragging = false;
  let over: string | undefined;

  const targetAt = (x: number, y: number): string | undefined => {
    const element = hitTest(x, y)?.closest(`[${options.attr}]`);
    return element ? (element.getAttribute(options.attr) ?? undefined) : undefined;
  };

  const move = (event: PointerEvent) => {
    if (!dragging) {
      if (Math.hypot(event.clientX - startX, event.clientY - startY) < threshold) return;
      dragging = true;
      options.onStart?.();
    }
    event.preventDefault();
    const value = targetAt(event.clientX, event.clientY);
    if (value !== over) {
      over = value;
      options.onOver?.(value);
    }
  };

  const swallowClick = () => {
    const stop = (event: Event) => {
      event.stopPropagation();
      event.preventDefault();
    };
    window.addEventListener("click", stop, { capture: true, once: true });
    setTimeout(() => window.removeEventListener("click", stop, { capture: true }), 0);
  };

  const up = (event: PointerEvent) => {
    detach();
    if (!dragging) return;
    const value = targetAt(event.clientX, event.clientY);
    if (value !== undefined) options.onDrop?.(value);
    options.onEnd?.();
    swallowClick();
  };

  const cancel = () => {
    detach();
    if (dragging) options.onEnd?.();
  };

  const key = (event: KeyboardEvent) => {
    if (event.key === "Escape") cancel();
  };

  function detach() {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", cancel);
    window.removeEventListener("keydown", key);
  }

  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", cancel);
  window.addEventListener("keydown", key);
  return detach;
}
