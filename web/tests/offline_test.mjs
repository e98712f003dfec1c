// The site after one visit: it reloads and plays with the server gone and the
// network off, whatever the settings in the address; and a new build replaces what
// the browser kept, the old cache deleted.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {openBrowser, serve, site, temporaryFolder, waitForPhase} from './harness.mjs';

// A copy of the site that a test may build anew.
function copyOfSite() {
  const folder = temporaryFolder('site');
  fs.cpSync(site(), folder, {recursive: true});
  return folder;
}

// Once the page is controlled by its service worker, the names of the caches.
async function keptBy(page) {
  const names = await page.evaluate(async () => {
    for (let wait = 0; wait < 200 && !navigator.serviceWorker.controller; ++wait) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return navigator.serviceWorker.controller ? caches.keys() : null;
  });
  assert.ok(names, 'a service worker controls the page');
  return names;
}

test('after one visit the page reloads and plays without the network', async () => {
  const folder = copyOfSite();
  const server = await serve(folder);
  const browser = await openBrowser({serviceWorkers: 'allow'});
  try {
    const {context, page, errors} = browser;
    await page.goto(server.url);
    assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
    assert.equal((await keptBy(page)).length, 1);
    // And Chromium would install it: the manifest read without a fault, nothing amiss.
    const devtools = await context.newCDPSession(page);
    const manifest = await devtools.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const {installabilityErrors} = await devtools.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);

    server.close();
    await context.setOffline(true);
    for (const query of ['', '?opl=woody']) {
      await page.goto(server.url + query);
      assert.equal(await waitForPhase(page, ['start', 'failed']), 'start', `offline, ${query}`);
      await page.mouse.click(640, 480);
      await page.waitForFunction(() => window.galvorine.framesShown >= 20, null, {timeout: 20000});
      const run = await page.evaluate(() => ({phase: window.galvorine.phase,
                                              sound: window.galvorine.sound.failure}));
      assert.deepEqual(run, {phase: 'running', sound: ''}, `offline, ${query}`);
    }
    // A render on simulated time too, to its last frame.
    await page.goto(server.url + '?clock=12:00:00&frames=30');
    assert.equal(await waitForPhase(page, ['ended', 'failed']), 'ended');
    assert.equal(await page.evaluate(() => window.galvorine.exitCode), 0);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

// A new build: page.js changed, and the service worker made again by the build's
// own step, from the files as they now are.
function buildAgain(folder) {
  const marker = `// another build, ${Date.now()}`;
  fs.appendFileSync(path.join(folder, 'page.js'), `\n${marker}\n`);
  const script = fs.readFileSync(path.join(folder, 'service_worker.js'), 'utf8');
  const files = Array.from(/const FILES = \[([^\]]*)\]/.exec(script)[1].matchAll(/'([^']+)'/g),
                           (m) => m[1]).filter((f) => f !== './');
  const web = process.env.GALVORINE_WEB_SOURCES;
  execFileSync(process.env.GALVORINE_CMAKE, [
    `-DSITE=${folder}`, `-DFILES=${files.join(',')}`,
    `-DTEMPLATE=${path.join(web, 'service_worker.js')}`, '-P',
    path.join(web, 'service_worker.cmake')]);
  return marker;
}

test('a new build replaces the kept files and deletes the old cache', async () => {
  const folder = copyOfSite();
  const server = await serve(folder);
  const browser = await openBrowser({serviceWorkers: 'allow'});
  try {
    const {page} = browser;
    await page.goto(server.url);
    await waitForPhase(page, ['start']);
    const [before] = await keptBy(page);

    // The server's Last-Modified counts whole seconds: a build within the second of
    // the first would look unchanged to a revalidation.
    await new Promise((resolve) => setTimeout(resolve, 1100));
    const marker = buildAgain(folder);
    await page.goto(server.url);  // the browser looks for a new worker at each visit
    // The new worker installs beside the old one, then takes over and deletes it.
    const replaced = await page.evaluate(async (old) => {
      for (let wait = 0; wait < 200; ++wait) {
        const names = await caches.keys();
        if (names.length === 1 && names[0] !== old) return true;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return caches.keys();
    }, before);
    assert.equal(replaced, true, `the caches: ${replaced}`);
    const kept = await page.evaluate(async () => {
      const [name] = await caches.keys();
      return (await (await caches.open(name)).match('page.js')).text();
    });
    assert.ok(kept.includes(marker), 'the new page.js is kept');

    // Offline, the next visit gets the new files.
    server.close();
    await browser.context.setOffline(true);
    await page.goto(server.url);
    assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
    const script = await page.evaluate(async () => (await fetch('page.js')).text());
    assert.ok(script.includes(marker), 'the page runs the new build');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
