#!/bin/sh
# Checks scripts/check-layers on small trees: a tree that keeps its layers passes; an include that runs
# back up (inside app/ai, from the services to the commands, from the core to the application, written
# with quotes or angle brackets), a service that includes the command call, a folder the layers do not
# place, an import circle of the page (of
# type imports, or through a "./x.js" name of x.ts), a wire type importing from outside its folder, a
# page folder importing one that frontend/src/lib/README.md ranks above it, a module of lib importing
# a view, and a page folder or file the README does not place each fail it and are named.
#   check-layers-test.sh <empty scratch folder in the build tree>
set -u
check=$(dirname "$0")/check-layers
work=$1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

tree() {
  rm -rf "$work" && mkdir -p "$work/core/fcs" "$work/app/data" "$work/app/commands" "$work/app/ai/engine" \
    "$work/app/ai/tools" "$work/app/platform" "$work/frontend/src/lib/plot" "$work/frontend/src/lib/bridge/wire" \
    "$work/frontend/src/views"
  : > "$work/app/platform/call.hpp"
  echo '#include "app/platform/call.hpp"' >> "$work/app/commands/ai.cpp"
  printf '# app/ai\n- engine/: the engine\n- tools/: the tools\n' > "$work/app/ai/README.md"
  echo '#include "core/fcs/fcs.hpp"' > "$work/app/data/cache.hpp"
  : > "$work/core/fcs/fcs.hpp"
  echo '#include "app/data/cache.hpp"' > "$work/app/ai/tools/registry.hpp"
  echo '#include "app/ai/tools/registry.hpp"' > "$work/app/commands/ai.cpp"
  : > "$work/app/ai/engine/install.hpp"
  echo 'import { a } from "./plot/axes";' > "$work/frontend/src/lib/view.ts"
  printf 'import type { B } from "../bridge/wire/b";\nexport const a: B = 1;\n' > "$work/frontend/src/lib/plot/axes.ts"
  echo 'export const invoke = 1;' > "$work/frontend/src/lib/bridge/invoke.ts"
  printf '# lib\n- bridge/: the bridge\n- plot/: the plots\n- view.ts: a view state\n' > "$work/frontend/src/lib/README.md"
  printf '<script lang="ts">\n  import { a } from "../lib/view";\n</script>\n' > "$work/frontend/src/views/Plot.svelte"
  : > "$work/frontend/src/views/Help.svelte"
  echo 'import type { B } from "./b";' > "$work/frontend/src/lib/bridge/wire/a.ts"
  echo 'export type B = number;' > "$work/frontend/src/lib/bridge/wire/b.ts"
}

tree
python3 "$check" "$work" > "$work.out" 2>&1 || fail "a layered tree was refused: $(cat "$work.out")"

# <file> <line it gets> <text the report must hold>
while IFS='|' read -r file line said; do
  tree
  echo "$line" >> "$work/$file"
  if python3 "$check" "$work" > "$work.out" 2>&1; then
    fail "$file with '$line' passed"
  elif ! grep -qF "$said" "$work.out"; then
    fail "$file with '$line': the report does not say '$said': $(cat "$work.out")"
  fi
done <<CASES
app/ai/engine/install.hpp|#include "app/ai/tools/registry.hpp"|app/ai/engine/install.hpp (app/ai/engine): includes app/ai/tools/registry.hpp
app/data/cache.hpp|#include "app/commands/ai.cpp"|app/data/cache.hpp (app/data): includes app/commands/ai.cpp
core/fcs/fcs.hpp|#include "app/data/cache.hpp"|core/fcs/fcs.hpp (core): includes app/data/cache.hpp
app/ai/engine/install.hpp|#include "../tools/registry.hpp"|includes app/ai/tools/registry.hpp (app/ai/tools)
frontend/src/lib/plot/axes.ts|import type { V } from "../view";|import circle: frontend/src/lib/plot/axes.ts <-> frontend/src/lib/view.ts
app/data/cache.hpp|#include <app/commands/ai.cpp>|app/data/cache.hpp (app/data): includes app/commands/ai.cpp
app/ai/engine/install.hpp|#include <app/ai/tools/registry.hpp>|includes app/ai/tools/registry.hpp (app/ai/tools)
frontend/src/lib/plot/axes.ts|import { v } from "../view.js";|import circle: frontend/src/lib/plot/axes.ts <-> frontend/src/lib/view.ts
app/ai/tools/registry.hpp|#include "app/platform/call.hpp"|app/ai/tools/registry.hpp (app/ai/tools): includes the command call (app/platform/call.hpp)
app/data/cache.hpp|#include "../platform/call.hpp"|app/data/cache.hpp (app/data): includes the command call
frontend/src/lib/bridge/wire/b.ts|import type { V } from "../../view";|frontend/src/lib/bridge/wire/b.ts: a wire type imports frontend/src/lib/view.ts
frontend/src/lib/bridge/invoke.ts|import { a } from "../plot/axes";|frontend/src/lib/bridge/invoke.ts (bridge/): imports frontend/src/lib/plot/axes.ts (plot/), ranked above it
frontend/src/lib/plot/axes.ts|import Help from "../../views/Help.svelte";|frontend/src/lib/plot/axes.ts: imports frontend/src/views/Help.svelte, outside lib
CASES

# A folder of app/ or app/ai, or a folder or file of the page's lib, that the layers do not place.
while IFS='|' read -r file said; do
  tree
  mkdir -p "$(dirname "$work/$file")" && : > "$work/$file"
  if python3 "$check" "$work" > "$work.out" 2>&1; then
    fail "a tree with $file passed"
  elif ! grep -qF "$said" "$work.out"; then
    fail "$file: the report does not say '$said': $(cat "$work.out")"
  fi
done <<UNPLACED
app/helpers/x.hpp|app/helpers: a folder with no place
app/ai/widgets/x.hpp|app/ai/widgets: a folder with no place
frontend/src/lib/widgets/x.ts|frontend/src/lib/widgets/: a page folder with no place
frontend/src/lib/extra.ts|frontend/src/lib/extra.ts: a page file with no place
UNPLACED

[ "$failures" -eq 0 ] || exit 1
echo "check-layers: every case as expected"
