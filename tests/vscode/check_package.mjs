// check_package.mjs: packs the VS Code extension with editors/vscode/pack.sh and checks the
// .vsix: the files in it (the extension's own and nothing of node_modules), the manifest (the
// korvalt debugger, its launch attributes with their schema, configurations, breakpoints, the
// korvalt.path setting, the project's version), and the packed extension.js, loaded against a
// stand-in for VS Code's API: the program it starts, with --dap, in which folder, and the
// errors it gives when the program cannot be found.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const name of ['pack', 'out', 'project-version']) {
  if (!args[name]) { console.error(`usage: check_package.mjs --pack PACK_SH --out DIR --project-version X.Y`); process.exit(2); }
}

let failures = 0;
function check(what, fn) {
  try {
    fn();
    console.log(`ok    ${what}`);
  } catch (e) {
    failures++;
    console.log(`FAIL  ${what}\n      ${String(e.message).split('\n').join('\n      ')}`);
  }
}

// ---------------------------------------------------------------- pack
fs.rmSync(args.out, { recursive: true, force: true });
const packed = spawnSync(args.pack, [args.out], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'],
                                                 timeout: 240000 });
process.stdout.write(packed.stdout || '');
if (packed.status === 77) {
  console.log('SKIP: npm cannot reach its registry, so @vscode/vsce is not installed and the extension is not packed');
  process.exit(77);
}
if (packed.status !== 0) {
  console.log(packed.error ? `FAIL  ${args.pack} could not be run: ${packed.error.message}`
                          : `FAIL  pack.sh ended with status ${packed.status}${packed.signal ? ` (${packed.signal})` : ''}`);
  process.exit(1);
}

// The version a .vsix carries: the project's, each part a number (0.01 is 0.1.0).
const parts = args['project-version'].split('.').map(Number);
const version = [parts[0] || 0, parts[1] || 0, parts[2] || 0].join('.');
const vsix = path.join(args.out, `korvalt-${version}.vsix`);
const made = fs.readdirSync(args.out);

check(`pack.sh makes korvalt-${version}.vsix and leaves nothing else`, () => {
  assert.deepEqual(made, [path.basename(vsix)]);
});
if (!fs.existsSync(vsix)) process.exit(1);

const unzip = (...a) => execFileSync('unzip', a, { encoding: 'utf8', maxBuffer: 1 << 26 });
const files = unzip('-Z1', vsix).split('\n').filter(Boolean).sort();

check('the package holds the extension\'s own files and nothing else', () => {
  assert.deepEqual(files, [
    '[Content_Types].xml',
    'extension.vsixmanifest',
    'extension/LICENSE.txt',
    'extension/extension.js',
    'extension/package.json',
    'extension/readme.md',
  ]);
  assert.ok(!files.some((f) => f.includes('node_modules')), 'node_modules in the package');
});

const manifest = JSON.parse(unzip('-p', vsix, 'extension/package.json'));
const debuggers = (manifest.contributes && manifest.contributes.debuggers) || [];
const korvalt = debuggers.find((d) => d.type === 'korvalt') || {};
const launch = ((korvalt.configurationAttributes || {}).launch || {}).properties || {};

check('the manifest names the extension, its version (the project\'s) and its entry', () => {
  assert.equal(manifest.name, 'korvalt');
  assert.equal(manifest.version, version);
  assert.equal(path.posix.normalize(manifest.main), 'extension.js');
  assert.ok(manifest.activationEvents.includes('onDebugResolve:korvalt'), 'no onDebugResolve:korvalt');
  assert.equal(manifest.devDependencies, undefined, 'the packed manifest keeps vsce as a dependency');
  const vsixManifest = unzip('-p', vsix, 'extension.vsixmanifest');
  assert.match(vsixManifest, new RegExp(`Version="${version.replace(/\./g, '\\.')}"`));
  assert.match(unzip('-p', vsix, 'extension/LICENSE.txt'), /^MIT License/);
});

check('the debugger type korvalt is declared once, for assembly', () => {
  assert.equal(debuggers.length, 1);
  assert.equal(korvalt.type, 'korvalt');
  assert.ok(korvalt.label);
});

// Each launch attribute: its JSON schema type (and item type, default, range where it has one).
const attributes = [
  { name: 'rom', type: 'string' },
  { name: 'bank2', type: 'string' },
  { name: 'demo', type: 'boolean', default: false },
  { name: 'loadState', type: 'string' },
  { name: 'symbols', type: 'array', items: 'string' },
  { name: 'listings', type: 'array', items: 'string' },
  { name: 'keys', type: 'string' },
  { name: 'keysFile', type: 'string' },
  { name: 'speed', anyOf: ['number', 'string'], default: 1 },
  { name: 'window', type: 'boolean', default: true },
  { name: 'stopOnEntry', type: 'boolean', default: false },
  { name: 'rewindMb', type: 'integer', default: 256, minimum: 0 },
  { name: 'log', type: 'string' },
];
check('the launch attributes are exactly these', () => {
  assert.deepEqual(Object.keys(launch).sort(), attributes.map((a) => a.name).sort());
});
for (const a of attributes) {
  check(`launch attribute ${a.name}: schema and description`, () => {
    const p = launch[a.name];
    assert.ok(p, 'missing');
    assert.ok((p.markdownDescription || p.description || '').length > 20, 'no description');
    if (a.type) assert.equal(p.type, a.type);
    if (a.items) assert.deepEqual(p.items, { type: a.items });
    if ('default' in a) assert.equal(p.default, a.default);
    if ('minimum' in a) assert.equal(p.minimum, a.minimum);
    if (a.anyOf) {
      assert.deepEqual(p.anyOf.map((s) => s.type), a.anyOf);
      const number = p.anyOf.find((s) => s.type === 'number');
      const text = p.anyOf.find((s) => s.type === 'string');
      assert.equal(number.exclusiveMinimum, 0);
      assert.deepEqual(text.enum, ['max']);
    }
  });
}

// A configuration as VS Code writes it into launch.json: every attribute it sets is declared
// and of the declared type. Snippet bodies hold "^\"...\"" for text kept as typed.
function checkConfiguration(config) {
  assert.equal(config.type, 'korvalt');
  assert.equal(config.request, 'launch');
  assert.ok(config.name);
  for (const [key, value] of Object.entries(config)) {
    if (['type', 'request', 'name'].includes(key)) continue;
    const p = launch[key];
    assert.ok(p, `${key} is not a declared launch attribute`);
    const kind = Array.isArray(value) ? 'array' : typeof value;
    assert.equal(kind, p.type === 'integer' ? 'number' : p.type, `${key} is of type ${kind}`);
  }
}
check('the initial configuration runs the demo stopped on entry', () => {
  assert.equal(korvalt.initialConfigurations.length, 1);
  const c = korvalt.initialConfigurations[0];
  checkConfiguration(c);
  assert.equal(c.demo, true);
  assert.equal(c.stopOnEntry, true);
});
check('the snippets: the demo, and a ROM of one\'s own with its symbols and listing', () => {
  const snippets = korvalt.configurationSnippets;
  assert.equal(snippets.length, 2);
  for (const s of snippets) {
    assert.ok(s.label && s.description);
    checkConfiguration(s.body);
  }
  assert.equal(snippets[0].body.demo, true);
  const own = snippets[1].body;
  assert.equal(own.demo, undefined);
  for (const key of ['rom', 'symbols', 'listings']) assert.ok(own[key], `no ${key}`);
});

check('breakpoints are allowed in assembly: z80-asm and asm, .asm .z80 .s files as z80-asm', () => {
  const languages = manifest.contributes.breakpoints.map((b) => b.language).sort();
  assert.deepEqual(languages, ['asm', 'z80-asm']);
  const z80 = manifest.contributes.languages.find((l) => l.id === 'z80-asm');
  assert.deepEqual([...z80.extensions].sort(), ['.asm', '.s', '.z80']);
});

check('the setting korvalt.path: a string, korvalt on the PATH by default', () => {
  const p = manifest.contributes.configuration.properties['korvalt.path'];
  assert.equal(p.type, 'string');
  assert.equal(p.default, 'korvalt');
  assert.ok((p.markdownDescription || p.description).length > 20);
});

// ---------------------------------------------------------------- the packed extension.js
// It is loaded as VS Code loads it, with require('vscode') answered by a stand-in that records
// what is registered; each case sets the setting, the PATH and the workspace folder.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalt-vscode-'));
try {
  fs.writeFileSync(path.join(scratch, 'extension.js'), unzip('-p', vsix, 'extension/extension.js'));
  const bin = path.join(scratch, 'bin'), home = path.join(scratch, 'home'), work = path.join(scratch, 'work');
  for (const d of [bin, path.join(home, 'bin'), path.join(work, 'tools'), path.join(scratch, 'empty')]) {
    fs.mkdirSync(d, { recursive: true });
  }
  const program = (file, mode) => { fs.writeFileSync(file, '#!/bin/sh\n'); fs.chmodSync(file, mode); return file; };
  program(path.join(bin, 'korvalt'), 0o755);
  program(path.join(bin, 'korvalt-plain'), 0o644);            // not executable
  program(path.join(home, 'bin', 'korvalt'), 0o755);
  program(path.join(work, 'tools', 'korvalt'), 0o755);
  fs.mkdirSync(path.join(bin, 'korvalt-folder'));

  const stand = { setting: undefined, registered: [] };
  class DebugAdapterExecutable {
    constructor(command, args, options) { Object.assign(this, { command, args, options }); }
  }
  const vscode = {
    DebugAdapterExecutable,
    debug: {
      registerDebugAdapterDescriptorFactory(type, factory) {
        stand.registered.push({ type, factory });
        return { dispose() {} };
      },
    },
    workspace: {
      getConfiguration(section) {
        return { get: (key) => (section === 'korvalt' && key === 'path' ? stand.setting : undefined) };
      },
    },
  };
  const require = createRequire(path.join(scratch, 'extension.js'));
  const Module = require('node:module');
  const load = Module._load;
  Module._load = function (request, ...rest) { return request === 'vscode' ? vscode : load.call(this, request, ...rest); };
  const extension = require(path.join(scratch, 'extension.js'));
  Module._load = load;

  const context = { subscriptions: [] };
  check('activate registers one adapter factory, for korvalt', () => {
    extension.activate(context);
    assert.deepEqual(stand.registered.map((r) => r.type), ['korvalt']);
    assert.equal(context.subscriptions.length, 1);
  });
  const factory = stand.registered.length ? stand.registered[0].factory : null;

  const folder = { uri: { scheme: 'file', fsPath: work } };
  const cases = [
    { what: 'no setting: korvalt on the PATH', setting: undefined, PATH: `${path.join(scratch, 'empty')}:${bin}`,
      folder, command: path.join(bin, 'korvalt') },
    { what: 'a blank setting is the default', setting: '  ', PATH: bin, folder, command: path.join(bin, 'korvalt') },
    { what: 'a name is looked up on the PATH, empty entries skipped', setting: 'korvalt', PATH: `::${bin}`,
      folder, command: path.join(bin, 'korvalt') },
    { what: '~/ is the home folder', setting: '~/bin/korvalt', PATH: '', folder, command: path.join(home, 'bin', 'korvalt') },
    { what: 'a relative path is taken from the workspace folder', setting: 'tools/korvalt', PATH: '', folder,
      command: path.join(work, 'tools', 'korvalt') },
    { what: 'an absolute path is taken as it is', setting: path.join(bin, 'korvalt'), PATH: '', folder,
      command: path.join(bin, 'korvalt') },
    { what: 'no workspace folder: no cwd given', setting: 'korvalt', PATH: bin, folder: undefined,
      command: path.join(bin, 'korvalt') },
    { what: 'a folder that is not a file (remote): no cwd given', setting: 'korvalt', PATH: bin,
      folder: { uri: { scheme: 'vscode-remote', fsPath: '/elsewhere' } }, command: path.join(bin, 'korvalt') },
    { what: 'not on the PATH: an error naming the setting and the program', setting: 'korvalt',
      PATH: path.join(scratch, 'empty'), folder, error: /korvalt\.path: 'korvalt' is not found on the PATH/ },
    { what: 'a name that is on the PATH only as a file without x: an error', setting: 'korvalt-plain',
      PATH: bin, folder, error: /korvalt\.path: 'korvalt-plain' is not found on the PATH/ },
    { what: 'a path to a file that cannot be run: an error naming it', setting: path.join(bin, 'korvalt-plain'),
      PATH: bin, folder, error: /korvalt\.path: '.*korvalt-plain' is not a program that can be run/ },
    { what: 'a path to a folder: an error naming it', setting: path.join(bin, 'korvalt-folder'), PATH: bin, folder,
      error: /korvalt\.path: '.*korvalt-folder' is not a program/ },
    { what: 'a missing path: an error naming it', setting: '~/nowhere/korvalt', PATH: bin, folder,
      error: new RegExp(`korvalt\\.path: '${path.join(home, 'nowhere', 'korvalt')}' is not a program`) },
  ];
  const saved = { PATH: process.env.PATH, HOME: process.env.HOME };
  for (const c of cases) {
    check(`adapter: ${c.what}`, () => {
      assert.ok(factory, 'no factory registered');
      stand.setting = c.setting;
      process.env.PATH = c.PATH;
      process.env.HOME = home;
      try {
        const session = { type: 'korvalt', workspaceFolder: c.folder, configuration: {} };
        if (c.error) {
          assert.throws(() => factory.createDebugAdapterDescriptor(session), c.error);
          return;
        }
        const d = factory.createDebugAdapterDescriptor(session);
        assert.ok(d instanceof DebugAdapterExecutable, 'not a DebugAdapterExecutable');
        assert.equal(d.command, c.command);
        assert.deepEqual(d.args, ['--dap']);
        const cwd = c.folder && c.folder.uri.scheme === 'file' ? c.folder.uri.fsPath : undefined;
        assert.equal(d.options && d.options.cwd, cwd);
      } finally {
        process.env.PATH = saved.PATH;
        process.env.HOME = saved.HOME;
      }
    });
  }
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}

fs.rmSync(args.out, { recursive: true, force: true });
if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
console.log('all checks passed');
