// client_test.mjs: korvalt --dap driven by a real client, @vscode/debugadapter-testsupport's
// DebugClient, headless on the demo with its labels and listing: the editor's session step by
// step, each case checking what the editor would show.
//   node client_test.mjs --korvalt build/korvalt --symbols build/demo/demo.sym
//        --listing build/demo/demo.lst --source roms/demo/main.asm
import assert from 'node:assert/strict';
import path from 'node:path';
import testsupport from '@vscode/debugadapter-testsupport';

const { DebugClient } = testsupport;

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`usage: missing ${name}`);
  return path.resolve(process.argv[at + 1]);
}
const korvalt = option('--korvalt');
const symbols = option('--symbols');
const listing = option('--listing');
const source = option('--source');   // the demo's main.asm, as the editor names it

// Lines of main.asm the cases stand on (the demo's start: "call clear_editor" and after).
const kCallClearEditor = 206;
const kCallDrawBanner = 207;
const kAfterDrawBanner = 208;
const kClearEditorLabel = 497;   // "clear_editor:" alone: no code on the line
const kClearEditorFirst = 498;   // its first instruction

const launchArgs = { demo: true, stopOnEntry: true, symbols: [symbols], listings: [listing], window: false };

async function session(body) {
  const dc = new DebugClient(korvalt, '--dap', 'korvalt');
  dc.defaultTimeout = 10000;
  await dc.start();
  try {
    await body(dc);
  } finally {
    await dc.stop();
  }
}

// Launched, stopped on entry, with the breakpoints `lines` of main.asm set.
async function launched(dc, lines = []) {
  await dc.initializeRequest({ adapterID: 'korvalt', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path' });
  const initialized = dc.waitForEvent('initialized');
  const entry = dc.waitForEvent('stopped');
  await dc.launchRequest(launchArgs);
  await initialized;
  const set = await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: lines.map((line) => ({ line })) });
  await dc.configurationDoneRequest();
  const stop = await entry;
  assert.equal(stop.body.reason, 'entry');
  return set.body.breakpoints;
}

async function topFrame(dc) {
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  return trace.body.stackFrames;
}

// After a request that runs: its stop, with the reason.
async function runTo(dc, request, reason) {
  const [, stop] = await Promise.all([request, dc.waitForEvent('stopped')]);
  assert.equal(stop.body.reason, reason, stop.body.description);
  return stop;
}

const cases = {
  async 'launch stops on entry, on the first instruction'(dc) {
    await launched(dc);
    const frames = await topFrame(dc);
    assert.equal(frames[0].instructionPointerReference, '0x0000');
  },

  async 'a line breakpoint stops there, with the source and the line'(dc) {
    const set = await launched(dc, [kCallClearEditor]);
    assert.equal(set[0].verified, true);
    assert.equal(set[0].line, kCallClearEditor);
    const stop = await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.deepEqual(stop.body.hitBreakpointIds, [set[0].id]);
    assert.match(stop.body.description, /^breakpoint \d+: .*call/);
    const frames = await topFrame(dc);
    assert.equal(frames[0].source.path, source);
    assert.equal(frames[0].line, kCallClearEditor);
  },

  async 'a breakpoint on a line without code moves to the next line with some'(dc) {
    const set = await launched(dc, [kClearEditorLabel]);
    assert.equal(set[0].verified, true);
    assert.equal(set[0].line, kClearEditorFirst);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await topFrame(dc))[0].line, kClearEditorFirst);
  },

  async 'setting the breakpoints of a file again replaces them'(dc) {
    await launched(dc, [kCallClearEditor]);
    const set = await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [{ line: kCallDrawBanner }] });
    assert.equal(set.body.breakpoints[0].line, kCallDrawBanner);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await topFrame(dc))[0].line, kCallDrawBanner);
  },

  async 'a function breakpoint stops at the symbol'(dc) {
    await launched(dc);
    const set = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'draw_banner' }] });
    assert.equal(set.body.breakpoints[0].verified, true);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await topFrame(dc))[0].name, 'draw_banner');
  },

  async 'stepIn enters the call: two frames, the caller at the call line; stepOut returns'(dc) {
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    const inside = await topFrame(dc);
    assert.equal(inside.length, 2);
    assert.equal(inside[0].name, 'clear_editor');
    assert.equal(inside[0].line, kClearEditorFirst);
    assert.equal(inside[1].line, kCallClearEditor);
    assert.equal(inside[1].source.path, source);
    await runTo(dc, dc.stepOutRequest({ threadId: 1 }), 'step');
    const back = await topFrame(dc);
    assert.equal(back.length, 1);
    assert.equal(back[0].line, kCallDrawBanner);
  },

  async 'next steps over a call line'(dc) {
    await launched(dc, [kCallDrawBanner]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await runTo(dc, dc.nextRequest({ threadId: 1 }), 'step');
    const frames = await topFrame(dc);
    assert.equal(frames.length, 1);
    assert.equal(frames[0].line, kAfterDrawBanner);
  },

  async 'variables show the registers, the flags as children'(dc) {
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const pc = (await topFrame(dc))[0].instructionPointerReference;
    const scopes = await dc.scopesRequest({ frameId: 0 });
    assert.equal(scopes.body.scopes[0].name, 'Registers');
    const registers = (await dc.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference })).body.variables;
    const byName = Object.fromEntries(registers.map((v) => [v.name, v]));
    assert.equal('0x' + byName.PC.value, pc);
    // The demo set SP before the call: the stack's top, not 0 as at reset.
    assert.notEqual(byName.SP.value, '0000');
    assert.ok(byName.F.variablesReference > 0);
    const flags = (await dc.variablesRequest({ variablesReference: byName.F.variablesReference })).body.variables;
    assert.deepEqual(flags.map((f) => f.name), ['S', 'Z', 'H', 'P/V', 'N', 'C']);
    const f = parseInt(byName.F.value, 16);
    assert.equal(flags.find((x) => x.name === 'Z').value, (f & 0x40) ? '1' : '0');
  },

  async 'evaluate runs a monitor command in the console, an expression on hover'(dc) {
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const regs = await dc.evaluateRequest({ expression: 'regs', context: 'repl' });
    assert.match(regs.body.result, /^PC=[0-9a-f]{4} SP=/);
    const bt = await dc.evaluateRequest({ expression: 'backtrace', context: 'repl' });
    assert.match(bt.body.result, /^#0 /);
    const hover = await dc.evaluateRequest({ expression: 'cur_col', context: 'hover' });
    assert.match(hover.body.result, /\(cur_col\)/);
    assert.ok(hover.body.memoryReference);
    const bad = await dc.evaluateRequest({ expression: 'no_such_label', context: 'hover' }).catch((e) => e);
    assert.ok(bad instanceof Error, 'an unknown symbol is an error');
  },

  async 'pause breaks into a run, as Ctrl+C does'(dc) {
    // Paced at the machine's own speed, the sieve (F3) over and over: over a second each.
    await dc.initializeRequest({ adapterID: 'korvalt' });
    const initialized = dc.waitForEvent('initialized');
    await dc.launchRequest({ ...launchArgs, stopOnEntry: false, speed: 1, keys: '{F3}'.repeat(30) });
    await initialized;
    await dc.configurationDoneRequest();
    await new Promise((resolve) => setTimeout(resolve, 200));
    const stop = await runTo(dc, dc.pauseRequest({ threadId: 1 }), 'pause');
    assert.match(stop.body.description, /^interrupted/);
    // And it runs on from there.
    await dc.setFunctionBreakpointsRequest({ breakpoints: [] });
    const trace = await dc.stackTraceRequest({ threadId: 1 });
    assert.ok(trace.body.stackFrames.length >= 1);
  },

  async 'terminate gives exited with the status'(dc) {
    await launched(dc);
    const exited = dc.waitForEvent('exited');
    await dc.terminateRequest({});
    assert.equal((await exited).body.exitCode, 0);
  },

  async 'a run that ends gives exited with the status'(dc) {
    await launched(dc);
    const exited = dc.waitForEvent('exited');
    await dc.continueRequest({ threadId: 1 });
    assert.equal((await exited).body.exitCode, 0);
  },
};

// A request left waiting on an adapter that is gone leaves node nothing to wait for: it would end
// quietly with status 0, the cases not done.
let done = false;
process.on('exit', (code) => {
  if (!done && code === 0) {
    console.log('dap client: ended before the cases were done (the adapter went away?)');
    process.exitCode = 1;
  }
});

let failed = 0;
for (const [name, body] of Object.entries(cases)) {
  try {
    await session(body);
    console.log(`ok   ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${name}\n     ${error.stack || error}`);
  }
}
done = true;
console.log(failed === 0 ? 'dap client: all passed' : `dap client: ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
