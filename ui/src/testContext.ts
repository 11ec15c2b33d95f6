// Test setup: every test file has a context of its own, with its own modules,
// registrations and DOM. A lone worker runs all its files in one context, where
// each file would see what the files before it left; stop at the second file
// with the reason instead of failing tests that are not at fault.
const seen = Symbol.for("tessaryn.test-file-context");
const context = globalThis as { [seen]?: true };
if (context[seen]) throw new Error("Test files share one context: run them on two workers or more (--maxWorkers=2).");
context[seen] = true;
