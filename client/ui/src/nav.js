// The screen registry: every screen registers how it is opened under its name, and everything
// else opens screens by name. Screens, boot and the request layer therefore never import one
// another, and the module graph stays free of cycles.

const screens = new Map();

// Registers open as the way to show the screen called name.
export function register(name, open) {
  screens.set(name, open);
}

// Opens the screen called name with args; returns what its opener returns. Throws for a name
// no module registered, which is a fault of the page itself.
export function go(name, ...args) {
  const open = screens.get(name);
  if (!open) throw new Error(`no screen called ${name}`);
  return open(...args);
}
