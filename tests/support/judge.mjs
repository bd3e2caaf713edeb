// What the real-client judges share: one line per check, the count of each, and the hex text of
// bytes both ways.
let passed = 0;
let failed = 0;

export function check(name, ok, detail = '') {
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
  ok ? passed++ : failed++;
}

// Prints "N passed, N failed" and ends the run, failing when a check failed.
export function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

export const hex = (bytes) => '0x' + Buffer.from(bytes).toString('hex');
export const bytesOf = (text) => new Uint8Array(Buffer.from(text.replace(/^0x/, ''), 'hex'));
