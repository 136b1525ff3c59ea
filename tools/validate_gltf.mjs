// Runs the Khronos glTF Validator on .glb or .gltf files (with the files they name beside
// them) and prints the counts of its findings in all (and of its UNUSED_OBJECT infos) as one
// line of JSON, then one line per error, warning or info (after the file's name when there
// are several):
//   node tools/validate_gltf.mjs VALIDATOR_MODULE FILE...
// VALIDATOR_MODULE is the gltf-validator package folder (the setup script installs it).
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [moduleFolder, ...files] = process.argv.slice(2);
if (!moduleFolder || files.length === 0) {
    console.error('usage: validate_gltf.mjs VALIDATOR_MODULE FILE...');
    process.exit(2);
}
const validator = (await import(pathToFileURL(join(moduleFolder, 'index.js')))).default;
const counts = { errors: 0, warnings: 0, infos: 0, hints: 0, unused: 0 };
const lines = [];
for (const file of files) {
    const bytes = new Uint8Array(await readFile(file));
    const report = await validator.validateBytes(bytes, {
        uri: file,
        maxIssues: 0,
        externalResourceFunction: async (uri) =>
            new Uint8Array(await readFile(join(dirname(file), decodeURIComponent(uri)))),
    });
    const issues = report.issues;
    counts.errors += issues.numErrors;
    counts.warnings += issues.numWarnings;
    counts.infos += issues.numInfos;
    counts.hints += issues.numHints;
    counts.unused += issues.messages.filter((message) => message.code === 'UNUSED_OBJECT').length;
    const where = files.length > 1 ? `${file}: ` : '';
    for (const message of issues.messages) {
        if (message.severity <= 2) {
            const kind = ['error', 'warning', 'info'][message.severity];
            lines.push(`${where}${kind} ${message.code} ${message.pointer ?? ''}: ${message.message}`);
        }
    }
}
console.log(JSON.stringify(counts));
for (const line of lines) {
    console.log(line);
}
