// The installed judges' packages (install.sh), imported by their own entry points: they are ES
// modules, which require.resolve does not find.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export function load(packages, name) {
  const dir = join(packages, 'node_modules', name);
  const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  let entry = manifest.exports?.['.'] ?? manifest.exports ?? manifest.main ?? 'index.js';
  while (typeof entry === 'object') entry = entry.import ?? entry.default ?? entry.require;
  return import(pathToFileURL(join(dir, entry)).href);
}

// The judges' report: one line per check, then "N passed, N failed", and the exit status.
export function checks() {
  let passed = 0;
  let failed = 0;
  return {
    check(name, ok, detail = '') {
      console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
      ok ? passed++ : failed++;
    },
    finish() {
      console.log(`${passed} passed, ${failed} failed`);
      process.exit(failed === 0 && passed > 0 ? 0 : 1);
    },
  };
}
