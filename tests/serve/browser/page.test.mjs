// The calculator page of zolvek-serve in headless Chromium, driven by
// Playwright: the started server on a free port of 127.0.0.1 with the example
// grid as the model "es"; a point entered in decimal degrees and in degrees,
// minutes and seconds, a click on the picture and a file sent, each checked
// against the API's own answer (and the decimal point against zolvek's).
//
//   ZOLVEK_SERVE=... ZOLVEK=... ZOLVEK_EXAMPLE_DATA=... node page.test.mjs
//
// Without Chromium (on PATH, or ZOLVEK_CHROMIUM) or playwright-core (npm ci
// in this folder) the tests are skipped with exit status 77, unless
// ZOLVEK_BROWSER_REQUIRED is set, as in CI, where that is a failure.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

const SKIPPED = 77;

function unavailable(reason) {
  if (process.env.ZOLVEK_BROWSER_REQUIRED) {
    console.error(`page tests: ${reason}`);
    process.exit(1);
  }
  console.log(`page tests skipped: ${reason}`);
  process.exit(SKIPPED);
}

function onPath(names) {
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  return undefined;
}

const browserPath = process.env.ZOLVEK_CHROMIUM || onPath(["chromium", "chromium-browser"]);
if (!browserPath) unavailable("no chromium on PATH (Debian's package chromium; or set ZOLVEK_CHROMIUM)");
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  unavailable(`no playwright-core: run npm ci in ${import.meta.dirname}`);
}
for (const name of ["ZOLVEK_SERVE", "ZOLVEK", "ZOLVEK_EXAMPLE_DATA"]) {
  if (!process.env[name]) unavailable(`${name} is not set`);
}

const folder = mkdtempSync(path.join(tmpdir(), "zolvek-page-"));
let server;
let base;
let browser;
let page;
// Every address the page asked for.
const asked = [];

// The server's port from its first line, "listening on 127.0.0.1:PORT".
function startServer() {
  return new Promise((resolve, reject) => {
    const grid = path.join(folder, "ZOLVEK.dat");
    server = spawn(process.env.ZOLVEK_SERVE, ["-g", `es=${grid}`, "--listen", "127.0.0.1:0"], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    let log = "";
    server.stderr.setEncoding("utf8");
    server.stderr.on("data", (text) => {
      log += text;
      const found = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (found) resolve(`http://127.0.0.1:${found[1]}`);
    });
    server.on("exit", (status) => reject(new Error(`zolvek-serve ended (${status}): ${log}`)));
    // The server goes with these tests, however they end.
    process.on("exit", () => server.kill("SIGKILL"));
  });
}

async function api(target, init) {
  const response = await fetch(base + target, init);
  return { status: response.status, type: response.headers.get("Content-Type"), text: await response.text() };
}

// The text a field of the answer shows, "" when the answer has none.
async function shown(name) {
  const field = page.locator(`#answer-${name}`);
  return (await field.count()) ? field.getAttribute("data-value") : "";
}

// `act` done, and the page's answer to it come (the page marks the body
// data-KIND="answered" once it shows an answer or an error).
async function answered(kind, act) {
  await page.evaluate((k) => delete document.body.dataset[k], kind);
  await act();
  await page.waitForSelector(`body[data-${kind}=answered]`);
}

async function askPoint(lat, lon) {
  await page.fill("#lat", lat);
  await page.fill("#lon", lon);
  await answered("point", () => page.click("#point-form button"));
}

// What the page shows for the point it asked: the API's answer field by
// field, or the API's error message.
async function expectShowsApiAnswer(t, lat, lon, extra = {}) {
  const answer = await api(`/v1/point?${new URLSearchParams({ model: "es", lat, lon, ...extra })}`);
  const body = JSON.parse(answer.text);
  if (answer.status !== 200) {
    t.diagnostic(`the API refused ${lat} ${lon}: ${body.error}`);
    assert.equal(await page.textContent("#point-error"), body.error);
    assert.equal(await page.locator("#answer dd").count(), 0);
    return body;
  }
  assert.equal(await page.textContent("#point-error"), "");
  for (const name of ["lat", "lon", "value", "H", "h", "xi", "eta", "sigma"]) {
    assert.equal(await shown(name), name in body ? String(body[name]) : "", name);
  }
  return body;
}

before(async () => {
  execFileSync(process.env.ZOLVEK_EXAMPLE_DATA, [folder], { stdio: "ignore" });
  execFileSync(process.env.ZOLVEK, [], { cwd: folder, stdio: "ignore" });
  base = await startServer();
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: browserPath,
    headless: true,
    // Chromium's sandbox does not start as root; it stays on for anyone else.
    chromiumSandbox: !root,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const context = await browser.newContext({ acceptDownloads: true });
  page = await context.newPage();
  page.on("request", (request) => asked.push(request.url()));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      document.documentElement.dataset.violations =
        (document.documentElement.dataset.violations ?? "") + `${e.violatedDirective} ${e.blockedURI};`;
    });
  });
  const response = await page.goto(base + "/");
  const headers = response.headers();
  assert.equal(headers["content-type"], "text/html; charset=utf-8");
  assert.equal(headers["x-content-type-options"], "nosniff");
  assert.match(headers["content-security-policy"], /^default-src 'self';/);
  assert.equal(headers["cache-control"], "no-cache");
  await page.waitForSelector("body[data-ready=yes]");
});

after(async () => {
  await browser?.close();
  server?.kill("SIGTERM");
  rmSync(folder, { recursive: true, force: true });
});

test("the page lists the model and shows its picture, from this server alone", async () => {
  assert.deepEqual(await page.$$eval("#model option", (options) => options.map((o) => o.value)), ["es"]);
  const picture = await page.waitForFunction(() => {
    const img = document.getElementById("picture");
    return img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;
  });
  assert.deepEqual(await picture.jsonValue(), [800, 228]);
  const png = await fetch(base + "/v1/models/es/image.png");
  assert.equal(png.headers.get("Content-Type"), "image/png");
  for (const url of asked) assert.ok(url.startsWith(base + "/"), url);
});

test("a point in decimal degrees shows the API's answer, which is zolvek's value", async (t) => {
  await askPoint("40.5", "-5.25");
  const body = await expectShowsApiAnswer(t, "40.5", "-5.25");
  assert.equal(typeof body.value, "number");
  // zolvek's answer for the example's first query, 40.5 -5.25.
  const first = readFileSync(path.join(folder, "Output.dat"), "latin1").split("\r\n")[0].trim().split(/\s+/);
  assert.deepEqual(first.slice(0, 2), ["40.50000000", "-5.25000000"]);
  assert.equal(Number(await shown("value")).toFixed(3), first[2]);
  // A point outside the model: no value.
  await askPoint("10", "10");
  assert.equal((await expectShowsApiAnswer(t, "10", "10")).value, null);
  assert.equal(await shown("value"), "null");
});

test("a point in degrees, minutes and seconds is sent as typed and shows the API's answer", async (t) => {
  const lat = `40°30'00"N`;
  const lon = `5°15'00"W`;
  await askPoint(lat, lon);
  const body = await expectShowsApiAnswer(t, lat, lon);
  // Where the API reads the form, it is the decimal point's answer.
  if (!("error" in body)) {
    const decimal = JSON.parse((await api("/v1/point?model=es&lat=40.5&lon=-5.25")).text);
    assert.equal(await shown("value"), String(decimal.value));
  }
  // A malformed coordinate: the API's message, no answer.
  await askPoint("forty", "-5.25");
  assert.ok("error" in (await expectShowsApiAnswer(t, "forty", "-5.25")));
});

test("a height and the deflection are asked for with the point", async (t) => {
  for (const [kind, height, computed] of [["h2H", "100.5", "H"], ["H2h", "-20", "h"]]) {
    await page.selectOption("#height-kind", kind);
    await page.fill("#height", height);
    await page.check("#deflection");
    const sent = page.waitForRequest((r) => r.url().includes("/v1/point?"));
    await askPoint("40.5", "-5.25");
    const query = Object.fromEntries(new URL((await sent).url()).searchParams);
    const extra = { h: height, height: kind, deflection: "1" };
    assert.deepEqual(query, { model: "es", lat: "40.5", lon: "-5.25", ...extra });
    const body = await expectShowsApiAnswer(t, "40.5", "-5.25", extra);
    assert.equal(typeof body[computed], "number", computed);
    assert.equal(typeof body.xi, "number");
  }
  await page.selectOption("#height-kind", "");
  await page.uncheck("#deflection");
});

test("a click on the picture asks for the point under it", async (t) => {
  const models = JSON.parse((await api("/v1/models")).text).models;
  const e = models[0].extent;
  const img = page.locator("#picture");
  const box = await img.boundingBox();
  const columns = 800;
  const rows = 228;
  // The centre of pixel (column 200, row 57) of the picture as displayed.
  const [column, row] = [200, 57];
  const position = { x: ((column + 0.5) * box.width) / columns, y: ((row + 0.5) * box.height) / rows };
  await answered("point", () => img.click({ position }));
  const lat = e.lat_max - ((row + 0.5) / rows) * (e.lat_max - e.lat_min);
  const lon = e.lon_min + ((column + 0.5) / columns) * (e.lon_max - e.lon_min);
  assert.equal(await page.inputValue("#lat"), lat.toFixed(6));
  assert.equal(await page.inputValue("#lon"), lon.toFixed(6));
  const body = await expectShowsApiAnswer(t, lat.toFixed(6), lon.toFixed(6));
  assert.equal(typeof body.value, "number");
});

// A file sent: the download is the API's answer to the same body, byte for
// byte; an answer refused shows its message and offers nothing.
async function sendFile(t, name, type, text, options = {}) {
  await page.setInputFiles("#file", { name, mimeType: type, buffer: Buffer.from(text) });
  await page.selectOption("#file-height", options.height ?? "");
  await page.setChecked("#file-deflection", options.deflection === "1");
  const sent = page.waitForRequest((r) => r.url().includes("/v1/points?"));
  await answered("file", () => page.click("#file-form button"));
  const query = new URLSearchParams({ model: "es", ...options }).toString();
  const request = await sent;
  assert.equal(new URL(request.url()).search, `?${query}`);
  assert.equal(request.headers()["content-type"], type);
  const answer = await api(`/v1/points?${query}`, { method: "POST", headers: { "Content-Type": type }, body: text });
  if (answer.status !== 200) {
    const { error } = JSON.parse(answer.text);
    t.diagnostic(`the API refused ${name}: ${error}`);
    assert.equal(await page.textContent("#file-error"), error);
    assert.equal(await page.isVisible("#download"), false);
    return answer;
  }
  assert.equal(await page.textContent("#file-error"), "");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  assert.equal(download.suggestedFilename(), name.replace(/\.[^.]*$/, "-es") + (type === "text/csv" ? ".csv" : ".json"));
  const saved = path.join(folder, `download-${name}`);
  await download.saveAs(saved);
  assert.equal(readFileSync(saved, "utf8"), answer.text);
  return answer;
}

test("a JSON file sent downloads the API's answer", async (t) => {
  const answer = await sendFile(t, "points.json", "application/json", '{"lat":[40.5,50,41.2],"lon":[-5.25,0,1.5]}');
  assert.equal(answer.status, 200);
  assert.match(answer.text, /^\{"value":\[53\.962,null,/);
});

// zolvek's own CSV answers to `text` with the options.
function zolvekCsv(text, options) {
  const grid = path.join(folder, "ZOLVEK.dat");
  return execFileSync(process.env.ZOLVEK, ["-g", grid, "-i", "-", "-o", "-", "--format", "csv", ...options], {
    input: text,
    encoding: "utf8",
  });
}

test("a CSV file sent downloads zolvek's answers to it", async (t) => {
  const points = "40.5,-5.25\n41.2,1.5\n50,0\n";
  const plain = await sendFile(t, "points.csv", "text/csv", points);
  assert.equal(plain.status, 200);
  assert.equal(plain.text, zolvekCsv(points, []));
  const heights = "40.5,-5.25,100\n41.2,1.5,-3.5\n";
  const converted = await sendFile(t, "heights.csv", "text/csv", heights, { height: "h2H", deflection: "1" });
  assert.equal(converted.status, 200);
  assert.equal(converted.text, zolvekCsv(heights, ["-c", "1,2,3", "--height", "h2H", "--deflection"]));
  // A body the API refuses: its message shown.
  const refused = await sendFile(t, "bad.json", "application/json", '{"lat":[1],"lon":[]}');
  assert.equal(refused.status, 400);
});

test("nothing the page did breached its security policy", async () => {
  assert.equal(await page.evaluate(() => document.documentElement.dataset.violations), undefined);
});
