// The first-run intro. The carousel is not built yet: it completes at once, so that boot goes
// on to the sign-in flow.
export async function runIntro() {}
