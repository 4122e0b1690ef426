// Drags across a scatter plot in the page, one pointer step per display frame, and times the
// frames: the display's own pace with nothing to draw (for comparison), the interval between
// frames while dragging, the page's own work per frame (the rest is the browser's drawing), and
// the frames the plot drew.
export function panFrames(page, { steps = 120, dx = 4, dy = -2 } = {}) {
  return page.evaluate(
    async ({ steps, dx, dy }) => {
      const root = document.querySelector("[data-plot='scatter']");
      const canvas = root.querySelector("canvas");
      const rect = canvas.getBoundingClientRect();
      const at = (i) => ({ clientX: rect.left + rect.width / 2 + i * dx, clientY: rect.top + rect.height / 2 + i * dy, pointerId: 1, bubbles: true, button: 0 });
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const gapsOf = (stamps) => stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b) => a - b);
      const summary = (values) => ({
        median: Number(values[Math.floor(values.length / 2)].toFixed(2)),
        p95: Number(values[Math.min(values.length - 1, Math.floor(values.length * 0.95))].toFixed(2)),
        max: Number(values[values.length - 1].toFixed(2)),
      });
      const idle = [];
      for (let i = 0; i < 60; i++) idle.push(await frame());
      const framesBefore = Number(root.dataset.frames);
      canvas.dispatchEvent(new PointerEvent("pointerdown", at(0)));
      const stamps = [];
      const work = [];
      for (let i = 1; i <= steps; i++) {
        canvas.dispatchEvent(new PointerEvent("pointermove", at(i)));
        stamps.push(await frame());
        work.push(Number(canvas.dataset.frameMs));
      }
      canvas.dispatchEvent(new PointerEvent("pointerup", at(steps)));
      return {
        framesDrawn: Number(root.dataset.frames) - framesBefore,
        idleFrameIntervalMs: summary(gapsOf(idle)),
        panFrameIntervalMs: summary(gapsOf(stamps)),
        pageWorkPerFrameMs: summary(work.sort((a, b) => a - b)),
      };
    },
    { steps, dx, dy },
  );
}
