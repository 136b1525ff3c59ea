// Runs the Khronos glTF Validator on a .glb or .gltf file (with the files it names beside it)
// and prints the counts of its findings (and of its UNUSED_OBJECT infos) as one line of JSON, then one line per error or
// warning:
//   node tools/validate_gltf.mjs VALIDATOR_MODULE FILE
// VALIDATOR_MODULE is the gltf-validator package folder (the setup script installs it).
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [moduleFolder, file] = process.argv.slice(2);
if (!moduleFolder || !file) {
    console.error('usage: validate_gltf.mjs VALIDATOR_MODULE FILE');
    process.exit(2);
}
const validator = (await import(pathToFileURL(join(moduleFolder, 'index.js')))).default;
const bytes = new Uint8Array(await readFile(file));
const report = await validator.validateBytes(bytes, {
    uri: file,
    maxIssues: 0,
    externalResourceFunction: async (uri) =>
        new Uint8Array(await readFile(join(dirname(file), decodeURIComponent(uri)))),
});
const issues = report.issues;
console.log(JSON.stringify({
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    unused: issues.messages.filter((message) => message.code === 'UNUSED_OBJECT').length,
}));
for (const message of issues.messages) {
    if (message.severity <= 1) {
        console.log(`${message.severity === 0 ? 'error' : 'warning'} ${message.code} ` +
                    `${message.pointer ?? ''}: ${message.message}`);
    }
}
