// client_test.mjs: korvalt --dap driven by a real client, @vscode/debugadapter-testsupport's
// DebugClient, headless on the demo with its labels and listing: the editor's session step by
// step, each case checking what the editor would show.
//   node client_test.mjs --korvalt build/korvalt --symbols build/demo/demo.sym
//        --listing build/demo/demo.lst --source roms/demo/main.asm
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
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
const kAfterCurRowWrite = 505;   // "ld (cur_col), a", after "ld (cur_row), a"
const kAfterCurColWrite = 506;   // "ret", after "ld (cur_col), a"
const kFillPush = 108;           // "push af", the first of fill's loop: once a cell, B counting down
const kBannerCallFill = 559;     // draw_banner's "call fill", B its count of cells

// A line map in which the demo's "call clear_editor" and "call draw_banner" are one line,
// setup.asm:1, as a macro's expansion is, and "ld de, msg_welcome" after them setup.asm:2;
// read before the listing, so that its lines are the ones shown there.
const mapFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalt-dap-'));
process.on('exit', () => fs.rmSync(mapFolder, { recursive: true, force: true }));
const setupSource = path.join(mapFolder, 'setup.asm');
const lineMap = path.join(mapFolder, 'setup.map');
const setup = (() => {
  const listed = fs.readFileSync(listing, 'utf8').split('\n');
  const at = listed.findIndex((line, i) => /\scall clear_editor\s*$/.test(line) &&
    /\scall draw_banner\s*$/.test(listed[i + 1] || ''));
  if (at < 0) throw new Error(`${listing}: no "call clear_editor" before "call draw_banner"`);
  const [first, second, after] = listed.slice(at, at + 3).map((line) => line.split(' ')[0]);
  fs.writeFileSync(lineMap, `${first} setup.asm:1\n${second} setup.asm:1\n${after} setup.asm:2\n`);
  return { first, second, after };
})();

// Register `name` of the Registers scope now, as a number.
async function register(dc, name) {
  const registers = (await dc.variablesRequest({ variablesReference: 1 })).body.variables;
  return parseInt(registers.find((v) => v.name === name).value, 16);
}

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

// Launched with the line map before the listing, stopped on entry, a breakpoint on setup.asm:1.
async function mapLaunched(dc) {
  await dc.initializeRequest({ adapterID: 'korvalt', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path' });
  const initialized = dc.waitForEvent('initialized');
  const entry = dc.waitForEvent('stopped');
  await dc.launchRequest({ ...launchArgs, listings: [lineMap, listing] });
  await initialized;
  const set = await dc.setBreakpointsRequest({ source: { path: setupSource }, breakpoints: [{ line: 1 }] });
  assert.equal(set.body.breakpoints[0].verified, true, JSON.stringify(set.body.breakpoints));
  await dc.configurationDoneRequest();
  assert.equal((await entry).body.reason, 'entry');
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
  async 'initialize announces going back, data breakpoints, restart, memory and disassembly'(dc) {
    const caps = (await dc.initializeRequest({ adapterID: 'korvalt' })).body;
    for (const name of ['supportsStepBack', 'supportsDataBreakpoints', 'supportsRestartRequest',
      'supportsReadMemoryRequest', 'supportsWriteMemoryRequest', 'supportsDisassembleRequest']) {
      assert.equal(caps[name], true, name);
    }
  },

  async 'initialize announces hit conditions, logpoints, setVariable and loadedSources'(dc) {
    const caps = (await dc.initializeRequest({ adapterID: 'korvalt' })).body;
    for (const name of ['supportsHitConditionalBreakpoints', 'supportsLogPoints', 'supportsSetVariable',
      'supportsLoadedSourcesRequest']) {
      assert.equal(caps[name], true, name);
    }
  },

  async 'a hit condition N stops at the Nth hit and after, as ignore N-1 does; others are refused'(dc) {
    await launched(dc, [kBannerCallFill]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const cells = (await register(dc, 'BC')) >> 8;
    assert.ok(cells > 4, `fill's count ${cells}`);
    const set = await dc.setBreakpointsRequest({ source: { path: source },
      breakpoints: [{ line: kFillPush, hitCondition: '3' }, { line: kFillPush, hitCondition: '% 2' },
        { line: kFillPush, hitCondition: '0' }] });
    assert.equal(set.body.breakpoints[0].verified, true);
    for (const refused of set.body.breakpoints.slice(1)) {
      assert.equal(refused.verified, false);
      assert.match(refused.message, /hit condition ".*" is not understood: give N, >= N or > N/);
    }
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await register(dc, 'BC')) >> 8, cells - 2, 'the third cell');
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await register(dc, 'BC')) >> 8, cells - 3, 'and each after it');
    const monitor = (await dc.evaluateRequest({ expression: 'info breakpoints', context: 'repl' })).body.result;
    assert.match(monitor, /breakpoint.* 4\s*$/m, monitor);
    // > N: after the Nth.
    await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [{ line: kFillPush, hitCondition: '> 2' }] });
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await register(dc, 'BC')) >> 8, cells - 3 - 3);
  },

  async 'a logpoint says its message with the expressions evaluated, and the run goes on'(dc) {
    await launched(dc, [kBannerCallFill]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const cells = (await register(dc, 'BC')) >> 8;
    const said = [];
    dc.on('output', (event) => { if (event.body.output.startsWith('cell ')) said.push(event.body.output); });
    const set = await dc.setBreakpointsRequest({ source: { path: source },
      breakpoints: [{ line: kFillPush, logMessage: 'cell {b} {{left}}' }, { line: kAfterDrawBanner },
        { line: kFillPush, logMessage: 'no {no_such_label}' }] });
    assert.equal(set.body.breakpoints[0].verified, true);
    assert.equal(set.body.breakpoints[2].verified, false);
    assert.match(set.body.breakpoints[2].message, /log message: \{no_such_label\}: .*no_such_label/);
    const stop = await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.deepEqual(stop.body.hitBreakpointIds, [set.body.breakpoints[1].id]);
    assert.equal((await topFrame(dc))[0].line, kAfterDrawBanner);
    assert.ok(said.length >= cells, `${said.length} messages`);
    for (let i = 0; i < cells; i += 1) {
      const b = cells - i;
      const print = (await dc.evaluateRequest({ expression: `print 0x${b.toString(16)}`, context: 'repl' })).body.result;
      assert.equal(said[i], `cell ${print.trim()} {left}\n`, `${i} of ${cells}: ${said.slice(0, 4)}`);
    }
  },

  async 'setVariable sets a register and a flag through set, in its range; the machine and the recording see it'(dc) {
    await launched(dc);
    const a = await dc.setVariableRequest({ variablesReference: 1, name: 'A', value: '5a' });
    assert.equal(a.body.value, '5a');
    const regs = (await dc.evaluateRequest({ expression: 'print a', context: 'repl' })).body.result;
    assert.match(regs, /^0x5a /);
    const registers = (await dc.variablesRequest({ variablesReference: 1 })).body.variables;
    const f = registers.find((v) => v.name === 'F');
    const z = await dc.setVariableRequest({ variablesReference: f.variablesReference, name: 'Z', value: '1' });
    assert.equal(z.body.value, '1');
    assert.ok((await register(dc, 'F')) & 0x40, 'Z set in F');
    const wide = await dc.setVariableRequest({ variablesReference: 1, name: 'A', value: '100' }).catch((e) => e);
    assert.match(String(wide), /A out of range: '100' \(0 to ff\)/);
    const mode = await dc.setVariableRequest({ variablesReference: 1, name: 'IM', value: '3' }).catch((e) => e);
    assert.match(String(mode), /IM out of range: '3' \(0 to 2\)/);
    const flag = await dc.setVariableRequest({ variablesReference: f.variablesReference, name: 'C', value: '2' }).catch((e) => e);
    assert.match(String(flag), /out of range: '2' \(0 to 1\)/);
    const none = await dc.setVariableRequest({ variablesReference: 1, name: 'Q', value: '1' }).catch((e) => e);
    assert.match(String(none), /no register or flag Q/);
    assert.equal((await register(dc, 'A')), 0x5a, 'the refused values left A as it was');
    // Set at the entry stop: going back to it meets it.
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    await runTo(dc, dc.stepBackRequest({ threadId: 1 }), 'step');
    assert.equal((await register(dc, 'A')), 0x5a);
  },

  async 'the Hardware scope shows the bindings and the hardware as mem and hw do'(dc) {
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const scopes = (await dc.scopesRequest({ frameId: 0 })).body.scopes;
    const hardware = scopes.find((s) => s.name === 'Hardware');
    assert.ok(hardware, 'a Hardware scope');
    const list = (await dc.variablesRequest({ variablesReference: hardware.variablesReference })).body.variables;
    assert.deepEqual(list.map((v) => v.name), ['low area', 'segment 0', 'segment 1', 'segment 2', 'segment 3',
      'font window', 'clock', 'timers', 'gates', 'interrupt request', 'speaker']);
    const mem = (await dc.evaluateRequest({ expression: 'mem', context: 'repl' })).body.result;
    const hw = (await dc.evaluateRequest({ expression: 'hw', context: 'repl' })).body.result;
    const shown = list.map((v) => v.value + '\n').join('');
    assert.equal(shown, mem + hw);
    assert.match(list[1].value, /segment 0 bank [0-9a-f]{2}/);
    assert.match(list[5].value, /^font window 0: /, 'the demo writes 0 to the font port');
    // Shown, not set.
    const refused = await dc.setVariableRequest({ variablesReference: hardware.variablesReference, name: 'clock', value: '0' }).catch((e) => e);
    assert.match(String(refused), /clock is shown, not set/);
  },

  async 'loadedSources lists the files the listing knows, by the editor\'s path'(dc) {
    await launched(dc, [kCallClearEditor]);
    const sources = (await dc.customRequest('loadedSources', {})).body.sources;
    assert.ok(sources.some((s) => s.path === source && s.name === 'main.asm'), JSON.stringify(sources));
  },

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

  async 'initialize announces stepping granularity'(dc) {
    const caps = (await dc.initializeRequest({ adapterID: 'korvalt' })).body;
    assert.equal(caps.supportsSteppingGranularity, true);
  },

  // Stepping by line where a line holds several instructions (the line map's setup.asm:1, two
  // calls): each case from a stop at that line's first instruction.
  async 'stepping by line: next, stepIn, stepOut and instruction granularity on a line of two calls'(dc) {
    const steps = [
      // [what, the requests, the frames after, the top frame's file and line (or address)]
      ['next runs the whole line, both calls', [['next']], 1, ['setup.asm', 2]],
      ['stepIn enters the first call, at its first line', [['stepIn']], 2, ['main.asm', kClearEditorFirst]],
      ['stepOut returns into the line and goes on to the next line', [['stepIn'], ['stepOut']], 1, ['setup.asm', 2]],
      ['next by instruction steps over the first call only', [['next', 'instruction']], 1, [`0x${setup.second}`]],
      ['stepIn by instruction enters the first call', [['stepIn', 'instruction']], 2, ['clear_editor']],
      ['stepOut by instruction returns to the second call', [['stepIn'], ['stepOut', 'instruction']], 1, [`0x${setup.second}`]],
    ];
    await mapLaunched(dc);
    const clearEditor = (await dc.evaluateRequest({ expression: 'clear_editor', context: 'watch' })).body.memoryReference;
    for (const [what, requests, depth, where] of steps) {
      if (what !== steps[0][0]) await runTo(dc, dc.restartRequest({}), 'entry');
      await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
      assert.equal((await topFrame(dc))[0].line, 1, `${what}: at setup.asm:1`);
      for (const [command, granularity] of requests) {
        const args = granularity ? { threadId: 1, granularity } : { threadId: 1 };
        await runTo(dc, dc.customRequest(command, args), 'step');
      }
      const frames = await topFrame(dc);
      assert.equal(frames.length, depth, what);
      if (where.length === 2) {
        assert.equal(frames[0].source.name, where[0], what);
        assert.equal(frames[0].line, where[1], what);
      } else {
        assert.equal(frames[0].instructionPointerReference, where[0] === 'clear_editor' ? clearEditor : where[0], what);
      }
    }
  },

  async 'a line step that runs to the run\'s end ends it: exited with the status'(dc) {
    // Every instruction the listing shows on one line: next from the entry never reaches another.
    const whole = path.join(mapFolder, 'whole.map');
    const addresses = fs.readFileSync(listing, 'utf8').split('\n')
      .map((line) => /^([0-9a-f]{4}) [0-9a-f]{2}/.exec(line)).filter(Boolean).map((m) => `${m[1]} whole.asm:1`);
    fs.writeFileSync(whole, addresses.join('\n') + '\n');
    await dc.initializeRequest({ adapterID: 'korvalt' });
    const entry = dc.waitForEvent('stopped');
    await dc.launchRequest({ ...launchArgs, listings: [whole] });
    await dc.configurationDoneRequest();
    await entry;
    assert.equal((await topFrame(dc))[0].line, 1);
    const exited = dc.waitForEvent('exited');
    await dc.nextRequest({ threadId: 1 });
    assert.equal((await exited).body.exitCode, 0);
  },

  async 'a breakpoint met on the way of a line step stops there'(dc) {
    await mapLaunched(dc);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    // In the middle of the line: the second call.
    const middle = await dc.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: `0x${setup.second}` }] });
    let stop = await runTo(dc, dc.nextRequest({ threadId: 1 }), 'breakpoint');
    assert.deepEqual(stop.body.hitBreakpointIds, [middle.body.breakpoints[0].id]);
    assert.equal((await topFrame(dc))[0].instructionPointerReference, `0x${setup.second}`);
    // Inside the second call, run to its return by the line step.
    await dc.customRequest('setInstructionBreakpoints', { breakpoints: [] });
    await runTo(dc, dc.restartRequest({}), 'entry');
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const inside = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'draw_banner' }] });
    stop = await runTo(dc, dc.nextRequest({ threadId: 1 }), 'breakpoint');
    assert.deepEqual(stop.body.hitBreakpointIds, [inside.body.breakpoints[0].id]);
    assert.equal((await topFrame(dc))[0].name, 'draw_banner');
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

  async 'stepBack goes back over the call as reverse-step does; reverseContinue to the earlier breakpoint'(dc) {
    const set = await launched(dc, [kCallClearEditor, kCallDrawBanner]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const atCall = (await topFrame(dc))[0];
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    assert.equal((await topFrame(dc)).length, 2);
    const back = await runTo(dc, dc.stepBackRequest({ threadId: 1 }), 'step');
    assert.match(back.body.description, /^reverse-step/);
    const frames = await topFrame(dc);
    assert.equal(frames.length, 1, 'back before the call: its frame gone');
    assert.equal(frames[0].instructionPointerReference, atCall.instructionPointerReference);
    assert.equal(frames[0].line, kCallClearEditor);
    // On to the second breakpoint, then back to the first: the one that stopped is named.
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.equal((await topFrame(dc))[0].line, kCallDrawBanner);
    const earlier = await runTo(dc, dc.reverseContinueRequest({ threadId: 1 }), 'breakpoint');
    assert.deepEqual(earlier.body.hitBreakpointIds, [set[0].id]);
    assert.match(earlier.body.description, /^breakpoint \d+: .*call/);
    assert.equal((await topFrame(dc))[0].line, kCallClearEditor);
    // Nothing held before the first instruction: the monitor's error, nothing moves.
    await dc.restartRequest({});
    const none = await dc.stepBackRequest({ threadId: 1 }).catch((e) => e);
    assert.ok(none instanceof Error, 'no step back from the first instruction');
    assert.equal((await topFrame(dc))[0].instructionPointerReference, '0x0000');
  },

  async 'a data breakpoint on a variable stops after its writer, the monitor watch line naming it'(dc) {
    // From the call of clear_editor: the start's clearing of all RAM is behind.
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const scopes = await dc.scopesRequest({ frameId: 0 });
    const register = await dc.customRequest('dataBreakpointInfo',
      { name: 'A', variablesReference: scopes.body.scopes[0].variablesReference });
    assert.equal(register.body.dataId, null);
    const row = await dc.customRequest('dataBreakpointInfo', { name: 'cur_row' });
    const col = await dc.customRequest('dataBreakpointInfo', { name: 'cur_col' });
    assert.ok(col.body.accessTypes.includes('write'));
    assert.match(col.body.description, /cur_col/);
    await dc.customRequest('setDataBreakpoints', { breakpoints: [{ dataId: row.body.dataId, accessType: 'readWrite' }] });
    // Set again: cur_col alone. cur_row, written just before it, no longer stops.
    const set = await dc.customRequest('setDataBreakpoints', { breakpoints: [{ dataId: col.body.dataId, accessType: 'write' }] });
    assert.equal(set.body.breakpoints[0].verified, true);
    const stop = await runTo(dc, dc.continueRequest({ threadId: 1 }), 'data breakpoint');
    assert.deepEqual(stop.body.hitBreakpointIds, [set.body.breakpoints[0].id]);
    assert.match(stop.body.description, /^watch \d+: [0-9a-f]{4}\tld\t\(cur_col\),a wrote 00 over [0-9a-f]{2} at [0-9a-f]{4} \(cur_col\)/);
    const frames = await topFrame(dc);
    assert.equal(frames[0].name, 'clear_editor+' + frames[0].name.split('+')[1]);
    assert.equal(frames[0].line, kAfterCurColWrite);
    // None: the start's clearing of RAM (cur_col too) passes, to the breakpoint.
    await dc.customRequest('setDataBreakpoints', { breakpoints: [] });
    await runTo(dc, dc.restartRequest({}), 'entry');
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    // cur_row: the stop is after its write, a line earlier than cur_col's.
    await dc.customRequest('setDataBreakpoints', { breakpoints: [{ dataId: row.body.dataId, accessType: 'readWrite' }] });
    const rowStop = await runTo(dc, dc.continueRequest({ threadId: 1 }), 'data breakpoint');
    // cur_row is the first of the variables: its label is theirs, VARS.
    assert.match(rowStop.body.description, /^watch \d+: [0-9a-f]{4}\tld\t\(VARS\),a wrote 00 over /);
    assert.equal((await topFrame(dc))[0].line, kAfterCurRowWrite);
  },

  async 'restart starts the machine again at its first instruction; the breakpoints stay'(dc) {
    const set = await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    const again = await runTo(dc, dc.restartRequest({}), 'entry');
    assert.match(again.body.description, /^stopped before the first instruction/);
    const frames = await topFrame(dc);
    assert.equal(frames.length, 1, 'the call stack afresh');
    assert.equal(frames[0].instructionPointerReference, '0x0000');
    const stop = await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.deepEqual(stop.body.hitBreakpointIds, [set[0].id]);
    assert.equal((await topFrame(dc))[0].line, kCallClearEditor);
    // run typed in the console is the same.
    await runTo(dc, dc.evaluateRequest({ expression: 'run', context: 'repl' }), 'entry');
    assert.equal((await topFrame(dc))[0].instructionPointerReference, '0x0000');
  },

  async 'readMemory at a symbol, writeMemory there and to ROM, disassemble around PC'(dc) {
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const hover = await dc.evaluateRequest({ expression: 'cur_col', context: 'hover' });
    const at = hover.body.memoryReference;
    const dump = (await dc.evaluateRequest({ expression: `x ${at.slice(2)} 4`, context: 'repl' })).body.result;
    const read = await dc.customRequest('readMemory', { memoryReference: at, count: 4 });
    assert.equal(read.body.address, at);
    const bytes = [...Buffer.from(read.body.data, 'base64')];
    assert.equal(bytes.length, 4);
    assert.ok(dump.includes(bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ')), dump);
    const written = await dc.customRequest('writeMemory',
      { memoryReference: at, offset: 1, data: Buffer.from([0x5a, 0xa5]).toString('base64') });
    assert.equal(written.body.bytesWritten, 2);
    const back = await dc.customRequest('readMemory', { memoryReference: at, offset: 1, count: 2 });
    assert.deepEqual([...Buffer.from(back.body.data, 'base64')], [0x5a, 0xa5]);
    const printed = (await dc.evaluateRequest({ expression: `print [${at.slice(2)}+1]`, context: 'repl' })).body.result;
    assert.match(printed, /0x5a /, 'the machine sees the write');
    const notReference = await dc.customRequest('readMemory', { memoryReference: 'cur_col', count: 1 }).catch((e) => e);
    assert.match(String(notReference), /not a memory reference: cur_col/);
    const notBase64 = await dc.customRequest('writeMemory', { memoryReference: at, data: '!!' }).catch((e) => e);
    assert.match(String(notBase64), /data is not base64/);
    // The program runs from ROM: its bytes stay, and the response says so.
    const pc = (await topFrame(dc))[0].instructionPointerReference;
    const rom = (await dc.customRequest('readMemory', { memoryReference: pc, count: 2 })).body.data;
    const kept = await dc.customRequest('writeMemory',
      { memoryReference: pc, data: Buffer.from([0x12, 0x34]).toString('base64') });
    assert.equal(kept.body.bytesWritten, 0);
    assert.match(kept.message, new RegExp(`2 of 2 bytes from ${pc.slice(2)} not written`));
    assert.equal((await dc.customRequest('readMemory', { memoryReference: pc, count: 2 })).body.data, rom);
    // Around PC: two instructions before it, PC's own with its line and label, two after.
    const dis = (await dc.customRequest('disassemble',
      { memoryReference: pc, instructionOffset: -2, instructionCount: 5 })).body.instructions;
    assert.equal(dis.length, 5);
    assert.equal(dis[2].address, pc);
    assert.equal(dis[2].instruction, 'call clear_editor');
    assert.equal(dis[2].line, kCallClearEditor);
    assert.equal(dis[2].location.path, source);
    assert.equal(dis[3].instruction, 'call draw_banner');
    assert.equal(dis[3].line, kCallDrawBanner);
    for (let i = 0; i + 1 < dis.length; i += 1) {
      const length = dis[i].instructionBytes.split(' ').length;
      assert.equal(parseInt(dis[i].address, 16) + length, parseInt(dis[i + 1].address, 16), `instruction ${i} ends where ${i + 1} starts`);
    }
    assert.equal(dis[2].instructionBytes.split(' ')[0], 'cd');
    // Before 0000 nothing is there: the places are shown as such, the count kept.
    const low = (await dc.customRequest('disassemble',
      { memoryReference: '0x0000', instructionOffset: -2, instructionCount: 3 })).body.instructions;
    assert.deepEqual(low.map((i) => i.presentationHint), ['invalid', 'invalid', undefined]);
    assert.equal(low[2].address, '0x0000');
    const monitor = (await dc.evaluateRequest({ expression: `dis ${pc.slice(2)} 1`, context: 'repl' })).body.result;
    assert.ok(monitor.replace(/\t/g, ' ').includes(`${pc.slice(2)} call clear_editor`), monitor);
  },

  async 'memory written after going back stays, through going back again'(dc) {
    await launched(dc, [kCallClearEditor]);
    await runTo(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    await runTo(dc, dc.stepBackRequest({ threadId: 1 }), 'step');
    const at = (await dc.evaluateRequest({ expression: 'cur_col+1', context: 'watch' })).body.memoryReference;
    await dc.customRequest('writeMemory', { memoryReference: at, data: Buffer.from([0x5a]).toString('base64') });
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    await runTo(dc, dc.stepBackRequest({ threadId: 1 }), 'step');
    const byte = (await dc.customRequest('readMemory', { memoryReference: at, count: 1 })).body.data;
    assert.deepEqual([...Buffer.from(byte, 'base64')], [0x5a], 'the run held from the write on is the changed machine\'s');
  },

  async 'a register set at the entry stop stays, through going back to it'(dc) {
    await launched(dc);
    await dc.evaluateRequest({ expression: 'set de=1234', context: 'repl' });
    await runTo(dc, dc.stepInRequest({ threadId: 1 }), 'step');
    await runTo(dc, dc.stepBackRequest({ threadId: 1 }), 'step');
    const regs = (await dc.evaluateRequest({ expression: 'regs', context: 'repl' })).body.result;
    assert.match(regs, /DE=1234/);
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
