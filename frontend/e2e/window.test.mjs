// The desktop window under Xvfb: the program starts, the page boots inside the window with its
// globals, and a snapshot of the window is written.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { programPath, tempDataHome } from "./app.mjs";

const hasXvfb = spawnSync("sh", ["-c", "command -v xvfb-run"]).status === 0;

test("the window opens and the page boots in it", { skip: !hasXvfb && "xvfb-run is not installed" }, () => {
  const data = tempDataHome();
  const snapshot = process.env.MORVANTIX_WINDOW_SNAPSHOT ?? join(data.dir, "window.png");
  try {
    const output = execFileSync(
      "xvfb-run",
      ["-a", "-s", "-screen 0 1600x1000x24", programPath()],
      {
        env: { ...process.env, XDG_DATA_HOME: data.dir, MORVANTIX_TEST: "1", MORVANTIX_TEST_SNAPSHOT: snapshot },
        encoding: "utf8",
        timeout: 120000,
        stdio: ["ignore", "pipe", "inherit"],
      },
    );
    const probe = /^window-probe: (.*)$/m.exec(output);
    assert.ok(probe, output);
    const seen = JSON.parse(probe[1]);
    assert.equal(seen.booted, true);
    assert.equal(seen.transport, "window");
    assert.equal(seen.priorInstall, false);
    assert.equal(seen.languageState, null);
    assert.match(seen.text, /Flow cytometry analysis/);
    assert.equal(seen.evalRefused, true, "the content security policy is in force");
    assert.match(output, /^window-snapshot: /m);
    assert.ok(existsSync(snapshot) && statSync(snapshot).size > 1000);
  } finally {
    data.remove();
  }
});
