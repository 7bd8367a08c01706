// Reading a module's bytes from a file: URL under node (package.json's
// "imports" maps #module-file here for node alone).
import {readFile} from 'node:fs/promises';

export async function readModuleFile(url) {
  return new Uint8Array(await readFile(url));
}
