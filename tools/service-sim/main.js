#!/usr/bin/env node
'use strict';
// Starts the service simulator on a loopback port and prints where it listens:
//   node tools/service-sim/main.js [--port N] [--bits N] [--fixed-codes]
// --port 0 (the default) takes a free port. --fixed-codes makes every e-mail code 123456
// and every texted code 12345, for demos.

const { createSim } = require('./sim');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const sim = createSim({
  bits: Number(arg('--bits', '8')),
  fixedCodes: process.argv.includes('--fixed-codes'),
});
sim.listen(Number(arg('--port', '0')), '127.0.0.1').then(() => {
  console.log(`service-sim listening on ${sim.baseUrl}`);
});
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => sim.close().then(() => process.exit(0)));
