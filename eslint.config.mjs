// ESLint over the page (client/ui), its browser and Wine tests (tests/), the service simulator
// (tools/service-sim) and the benchmarks' node scripts (bench). Run by scripts/test.sh: npx eslint .
import js from '@eslint/js';
import globals from 'globals';

// The page holds the secret that commands the elevated client, so no text may reach it as
// markup: markup is built only with lit-html's templates, which escape every value.
const NO_MARKUP = 'build markup with lit-html templates, which escape every value';
const markupRules = {
  'no-restricted-properties': [
    'error',
    { property: 'innerHTML', message: NO_MARKUP },
    { property: 'outerHTML', message: NO_MARKUP },
    { property: 'insertAdjacentHTML', message: NO_MARKUP },
    { property: 'createContextualFragment', message: NO_MARKUP },
    { object: 'document', property: 'write', message: NO_MARKUP },
    { object: 'document', property: 'writeln', message: NO_MARKUP },
  ],
  'no-restricted-imports': [
    'error',
    {
      patterns: [
        { group: ['lit-html/directives/unsafe-*', 'lit-html/static.js'], message: NO_MARKUP },
      ],
    },
  ],
};

// The page state changes only through the functions of state.js.
const STATE = 'change the page state through the functions of state.js';
const stateRules = {
  'no-restricted-syntax': [
    'error',
    { selector: "AssignmentExpression[left.object.name='S']", message: STATE },
    { selector: "AssignmentExpression[left.object.object.name='S']", message: STATE },
    { selector: "UpdateExpression[argument.object.name='S']", message: STATE },
    { selector: "UpdateExpression[argument.object.object.name='S']", message: STATE },
    { selector: "UnaryExpression[operator='delete'][argument.object.object.name='S']", message: STATE },
  ],
};

export default [
  { ignores: ['build/**', 'node_modules/**', '**/node_modules/**'] },
  js.configs.recommended,
  {
    rules: {
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none', ignoreRestSiblings: true }],
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    files: ['client/ui/src/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser } },
    rules: { ...markupRules, ...stateRules },
  },
  { files: ['client/ui/src/state.js'], rules: { 'no-restricted-syntax': 'off' } },
  {
    files: ['client/ui/test/**/*.js', 'client/ui/*.mjs', 'eslint.config.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node } },
  },
  {
    // Node programs; what runs inside the page through Playwright uses the browser's globals.
    files: ['tests/**/*.js', 'tools/service-sim/**/*.js', 'bench/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node, ...globals.browser } },
  },
];
