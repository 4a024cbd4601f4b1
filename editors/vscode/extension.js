// extension.js: the Korvalt debugger in VS Code. The debugging itself is Korvalt's own: the
// program speaks the Debug Adapter Protocol on its stdin and stdout when started with --dap,
// so this extension only says which program to start, in which folder.
'use strict';

const vscode = require('vscode');
const fs = require('fs');
const os = require('os');
const path = require('path');

// The program as the setting names it: a bare name is looked up on the PATH, anything with a
// slash is a path (a leading ~/ meaning the home folder, relative ones from the workspace).
// Returns the program's full path, or throws an Error that names the setting and what is wrong,
// which VS Code shows in place of a bare "spawn ENOENT".
function findProgram(setting, workspaceDir, env) {
  const named = (setting || '').trim() || 'korvalt';
  const runnable = (file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.statSync(file).isFile();
    } catch {
      return false;
    }
  };
  if (named.includes('/') || named.includes(path.sep)) {
    let file = named;
    if (file === '~' || file.startsWith('~/')) file = path.join(os.homedir(), file.slice(1));
    if (!path.isAbsolute(file)) file = path.resolve(workspaceDir || process.cwd(), file);
    if (!runnable(file)) {
      throw new Error(`korvalt.path: '${file}' is not a program that can be run ` +
                      '(set korvalt.path to a korvalt that has --dap)');
    }
    return file;
  }
  for (const dir of (env.PATH || '').split(path.delimiter)) {
    if (dir === '') continue;
    const file = path.join(dir, named);
    if (runnable(file)) return file;
  }
  throw new Error(`korvalt.path: '${named}' is not found on the PATH ` +
                  '(install korvalt, or set korvalt.path to the program)');
}

class KorvaltAdapterFactory {
  createDebugAdapterDescriptor(session) {
    const folder = session.workspaceFolder && session.workspaceFolder.uri.scheme === 'file'
      ? session.workspaceFolder.uri.fsPath : undefined;
    const setting = vscode.workspace.getConfiguration('korvalt', session.workspaceFolder).get('path');
    const program = findProgram(setting, folder, process.env);
    // Relative paths in launch.json (rom, symbols, listings) are taken from the workspace.
    return new vscode.DebugAdapterExecutable(program, ['--dap'], folder ? { cwd: folder } : {});
  }
}

function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('korvalt', new KorvaltAdapterFactory()));
}

function deactivate() {}

module.exports = { activate, deactivate };
