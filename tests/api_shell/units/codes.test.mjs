// One-time codes in-process: format, the one-minute resend rule, the ten-minute lifetime, typing
// slack and the limit on wrong tries. Time is node:test's mocked Date, never a wait.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { pathToFileURL } from 'node:url';

const { issueCode, checkCode } = await import(pathToFileURL(`${process.env.API_SRC}/auth/codes.js`).href);

const MINUTE = 60 * 1000;

// Each test takes its own keys: the codes live in the module for the whole file.
let next = 0;
const freshKey = (purpose = 'sign-in') => `${purpose}:${++next}`;

// Makes the code source answer the given numbers in turn.
function drawInTurn(t, ...numbers) {
  const draws = [];
  t.mock.method(crypto, 'randomInt', (min, max) => {
    draws.push([min, max]);
    return numbers[(draws.length - 1) % numbers.length];
  });
  return draws;
}

test('a code is six digits drawn from 0 to 999999 and zero-padded', (t) => {
  for (let i = 0; i < 50; i++) assert.match(issueCode(freshKey()), /^\d{6}$/);

  const draws = drawInTurn(t, 42);
  const key = freshKey();
  assert.equal(issueCode(key), '000042');
  assert.deepEqual(draws, [[0, 1000000]]);
  assert.equal(checkCode(key, '000042'), true);
});

test('a second code within 60 seconds is refused; after that a new one replaces the first', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: 1_000_000 });
  drawInTurn(t, 111111, 999999, 222222);
  const key = freshKey();

  assert.equal(issueCode(key), '111111');
  t.mock.timers.tick(MINUTE - 1);
  assert.equal(issueCode(key) ?? null, null);
  // Another purpose for the same account has its own minute.
  assert.equal(issueCode(key.replace('sign-in', 'reset')), '999999');

  t.mock.timers.tick(1);
  assert.equal(issueCode(key), '222222');
  assert.equal(checkCode(key, '111111'), false, 'the replaced code no longer works');
  assert.equal(checkCode(key, '222222'), true);
});

test('a code works for 10 minutes and not after', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: 5_000_000 });
  const early = freshKey();
  const late = freshKey();
  const earlyCode = issueCode(early);
  const lateCode = issueCode(late);

  t.mock.timers.tick(10 * MINUTE - 1);
  assert.equal(checkCode(early, earlyCode), true);
  t.mock.timers.tick(1);
  assert.equal(checkCode(late, lateCode), false);
  // The expired code is gone, so a new one may be issued at once.
  assert.match(issueCode(late), /^\d{6}$/);
});

test('whitespace typed into a code is ignored', (t) => {
  drawInTurn(t, 123456);
  for (const typed of ['123 456', ' 123456 ', '12 34\t56', '123\n456']) {
    const key = freshKey();
    issueCode(key);
    assert.equal(checkCode(key, typed), true, JSON.stringify(typed));
  }
});

test('a code works once; the fifth wrong try voids it', (t) => {
  drawInTurn(t, 123456);

  const used = freshKey();
  issueCode(used);
  assert.equal(checkCode(used, '123456'), true);
  assert.equal(checkCode(used, '123456'), false);

  const fourWrong = freshKey();
  issueCode(fourWrong);
  for (let i = 0; i < 4; i++) assert.equal(checkCode(fourWrong, '654321'), false);
  assert.equal(checkCode(fourWrong, '123456'), true);

  const fiveWrong = freshKey();
  issueCode(fiveWrong);
  for (let i = 0; i < 5; i++) assert.equal(checkCode(fiveWrong, '654321'), false);
  assert.equal(checkCode(fiveWrong, '123456'), false);

  assert.equal(checkCode(freshKey(), '123456'), false, 'no code was issued for the key');
});
