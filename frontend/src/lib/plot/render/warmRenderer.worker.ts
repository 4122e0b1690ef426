// Makes one WebGL context off the page's thread and lets it go. The first context a page makes
// starts the browser's graphics (under software WebGL that takes about a second); made here at
// start-up, that second passes while the analyst picks a file, and the first plot's own context
// comes at once.
const canvas = new OffscreenCanvas(1, 1);
const gl = (canvas.getContext("webgl2") ?? canvas.getContext("webgl")) as WebGLRenderingContext | null;
gl?.getExtension("WEBGL_lose_context")?.loseContext();
postMessage(gl !== null);
