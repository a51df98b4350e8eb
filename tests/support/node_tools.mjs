// Loads the tests' Node packages (node-tools/package.json): from the folder named by
// VELMORA_NODE_TOOLS, which the node_tools test fixture fills in the build folder, else from
// node-tools/ beside this file after an "npm ci" there.

import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export function requireTool(name) {
    const roots = [process.env.VELMORA_NODE_TOOLS, join(here, 'node-tools')].filter(Boolean);
    for (const root of roots) {
        if (existsSync(join(root, 'node_modules', ...name.split('/'))))
            return createRequire(join(root, 'package.json'))(name);
    }
    console.error(`Cannot find the Node package ${name} in ${roots.join(' or ')}. `
        + 'Run the node_tools test (ctest -R node_tools) or "npm ci" in tests/support/node-tools.');
    process.exit(2);
}
