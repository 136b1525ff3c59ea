// Renders a .glb with three.js in headless Chromium, as a web viewer shows it: the file's own
// lights (physical units), the camera framing the scene's bounds from above one corner. Prints
// one line of JSON: what the page's console said, the share of the canvas that the zone covers
// against the share of the bounds' picture, and how bright the zone's pixels are.
//   node tools/render_three.mjs NODE_MODULES CHROMIUM IN.glb [OUT.png [POSITION TARGET]]
// NODE_MODULES holds three and puppeteer-core (tools/setup.sh installs them into
// build/node/node_modules); CHROMIUM is the browser program. The page is served on 127.0.0.1.
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, chromium, input, picture, position, target] = process.argv.slice(2);
if (!modules || !chromium || !input || (position && !target)) {
    console.error('usage: render_three.mjs NODE_MODULES CHROMIUM IN.glb [OUT.png [X,Y,Z X,Y,Z]]');
    process.exit(2);
}
// A camera of one's own (glTF's y-up coordinates: where it stands, where it looks), for a
// picture; the measures then mean nothing.
const view = position ? { position: position.split(',').map(Number),
                          target: target.split(',').map(Number) } : null;
const puppeteer = (await import(pathToFileURL(join(modules, 'puppeteer-core', 'lib', 'esm',
                                                     'puppeteer', 'puppeteer-core.js')))).default;
const width = view ? 960 : 640;
const height = view ? 560 : 400;

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>zone</title><link rel="icon" href="data:,">
<script type="importmap">{"imports": {"three": "/three/build/three.module.js",
  "three/addons/": "/three/examples/jsm/"}}</script></head>
<body style="margin:0">
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
renderer.setSize(${width}, ${height});
renderer.setClearColor(0xff00ff, 1);  // a colour that no zone pixel has
document.body.appendChild(renderer.domElement);
const started = performance.now();
new GLTFLoader().load('/model.glb', (gltf) => {
    const loaded = performance.now();
    const scene = gltf.scene;
    // A viewer's dim sky over the file's lights, as at dusk.
    scene.add(new THREE.HemisphereLight(0xbfd4ff, 0x403020, 1.0));
    const box = new THREE.Box3().setFromObject(scene);
    const centre = box.getCenter(new THREE.Vector3());
    const radius = box.getBoundingSphere(new THREE.Sphere()).radius;
    const camera = new THREE.PerspectiveCamera(45, ${width} / ${height}, radius / 1000, radius * 4);
    const direction = new THREE.Vector3(1, 0.8, 1).normalize();
    camera.position.copy(centre).addScaledVector(direction, radius / Math.sin(Math.PI / 8));
    camera.lookAt(centre);
    const view = ${JSON.stringify(view)};
    if (view) {
        camera.position.set(...view.position);
        camera.lookAt(new THREE.Vector3(...view.target));
        camera.near = 1;
        camera.updateProjectionMatrix();
        renderer.setClearColor(0x6f7f9a, 1);
    }
    camera.updateMatrixWorld();
    renderer.render(scene, camera);

    // The share of the canvas that the picture of the bounds' corners takes.
    let x0 = 1, x1 = -1, y0 = 1, y1 = -1;
    for (let i = 0; i < 8; ++i) {
        const p = new THREE.Vector3(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                                    i & 4 ? box.max.z : box.min.z).project(camera);
        x0 = Math.min(x0, p.x); x1 = Math.max(x1, p.x);
        y0 = Math.min(y0, p.y); y1 = Math.max(y1, p.y);
    }
    const clip = (v) => Math.min(1, Math.max(-1, v));
    const boundsShare = (clip(x1) - clip(x0)) * (clip(y1) - clip(y0)) / 4;

    const gl = renderer.getContext();
    const pixels = new Uint8Array(${width} * ${height} * 4);
    gl.readPixels(0, 0, ${width}, ${height}, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let covered = 0, blown = 0, black = 0, light = 0;
    for (let i = 0; i < pixels.length; i += 4) {
        const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
        if (r === 255 && g === 0 && b === 255) continue;
        ++covered;
        if (r >= 250 && g >= 250 && b >= 250) ++blown;
        if (r <= 4 && g <= 4 && b <= 4) ++black;
        light += (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
    }
    let lights = 0;
    scene.traverse((o) => { if (o.isPointLight) ++lights; });
    window.result = {
        coveredShare: covered / (${width} * ${height}),
        boundsShare,
        blownShare: covered ? blown / covered : 0,
        blackShare: covered ? black / covered : 0,
        meanLight: covered ? light / covered : 0,
        lights,
        height: box.max.y - box.min.y,
        programs: renderer.info.programs.length,
        loadMs: loaded - started,
        renderMs: performance.now() - loaded,  // the pixels read: the frame is done
    };
}, undefined, (error) => { console.error('load failed: ' + error); window.result = {}; });
</script></body></html>`;

const types = { '.js': 'text/javascript', '.html': 'text/html', '.glb': 'model/gltf-binary' };
const threeRoot = join(modules, 'three');
const server = createServer(async (request, response) => {
    const url = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let file = null;
    if (url === '/' || url === '/index.html') {
        response.writeHead(200, { 'Content-Type': types['.html'] });
        response.end(page);
        return;
    }
    if (url === '/model.glb') {
        file = input;
    } else if (url.startsWith('/three/')) {
        file = join(threeRoot, normalize(url.slice('/three/'.length)).replace(/^(\.\.[/\\])+/, ''));
    }
    try {
        const bytes = await readFile(file ?? '');
        response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
        response.end(bytes);
    } catch {
        response.writeHead(404);
        response.end();
    }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;

const profile = await mkdtemp(join(tmpdir(), 'veldmark-chromium-'));
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               // WebGL on the CPU, as a machine without a GPU has it.
               '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
               `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) {
    flags.push('--no-sandbox');  // Chromium's sandbox refuses to run as root
}
const messages = [];
let browser = null;
let result = null;
try {
    browser = await puppeteer.launch({ executablePath: chromium, args: flags, headless: true,
                                       userDataDir: profile });
    const tab = await browser.newPage();
    tab.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
    tab.on('pageerror', (error) => messages.push(`pageerror: ${error.message}`));
    tab.on('requestfailed', (request) => messages.push(`requestfailed: ${request.url()}`));
    await tab.setViewport({ width, height });
    await tab.goto(`http://127.0.0.1:${port}/index.html`);
    await tab.waitForFunction('window.result !== undefined', { timeout: 60000 });
    result = await tab.evaluate('window.result');
    if (picture) {
        await writeFile(picture, await tab.screenshot({ type: 'png' }));
    }
} catch (error) {
    messages.push(`driver: ${error.message}`);
} finally {
    if (browser) {
        await browser.close();
    }
    server.close();
    await rm(profile, { recursive: true, force: true });
}
console.log(JSON.stringify({ ...result, messages }));
