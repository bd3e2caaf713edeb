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
