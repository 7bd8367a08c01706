// Reading a module's bytes from a file: URL, where there are no files to
// read: browsers and bundles for them get this (package.json's "imports"
// maps #module-file here unless the runtime is node), so that nothing in
// their path names a node: module.
export async function readModuleFile(url) {
  throw new Error(`host: ${url}: a file: URL can be read only under node`);
}
