// The control page as a player uses it: real Chromium (driven by
// playwright-core) against the real control server of a real tracker, which
// talks to the local Taldrin server. The harness program (ui_harness.cpp)
// runs the tracker; each test steers its world through harness commands.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const HARNESS = process.env.TALDRIN_UI_HARNESS;
const STAND_IN = process.env.TALDRIN_STAND_IN;
const SHOTS = process.env.TALDRIN_SCREENSHOTS || path.join(os.tmpdir(), "taldrin-screenshots");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const TITLES = ["Hades", "Celeste", "Ori <Blind Forest> & \"Co\""];
const WAIT = { timeout: 15000 };

let context;

// One tracker with its control server, in a profile of its own.
class Harness {
  static async start() {
    const h = new Harness();
    h.root = fs.mkdtempSync(path.join(os.tmpdir(), "taldrin-ui-"));
    const env = { ...process.env, APPDATA: h.root, XDG_CONFIG_HOME: path.join(h.root, "xdg") };
    h.child = spawn(HARNESS, [STAND_IN, path.join(h.root, "games"), ...TITLES], { env, stdio: ["pipe", "pipe", "inherit"] });
    h.lines = createInterface({ input: h.child.stdout })[Symbol.asyncIterator]();
    const first = await h.answer();
    h.url = first.url;
    h.key = first.key;
    h.taldrin = first.taldrin;
    return h;
  }
  // The next answer line; the tracker's log lines echoed on the same output are passed over.
  async answer() {
    for (;;) {
      const { value, done } = await this.lines.next();
      if (done) throw new Error("the harness ended");
      if (value.startsWith("{")) return JSON.parse(value);
    }
  }
  async cmd(obj) {
    this.child.stdin.write(JSON.stringify(obj) + "\n");
    const answer = await this.answer();
    assert.ok(!answer.error, JSON.stringify(obj) + ": " + answer.error);
    return answer;
  }
  get logDir() { return path.join(this.root, "Taldrin", "logs"); }
  // The page's address as the window hands it over: the key in the fragment.
  get keyedUrl() { return this.url + "#key=" + this.key; }
  // Ends the tracker process, as the tray's "Beenden" would.
  async quit() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.stdin.end(JSON.stringify({ cmd: "quit" }) + "\n");
    await ended;
  }
  async stop() {
    await this.quit();
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

// A fresh harness and a page on it, given its key, for the test's body.
async function withPage(body) {
  const h = await Harness.start();
  const page = await context.newPage();
  try {
    await page.goto(h.keyedUrl);
    await body(h, page);
  } finally {
    await page.close();
    await h.stop();
  }
}

async function shot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, name + ".png"), fullPage: true });
}

const content = (page) => page.locator("#c");
const card = (page, label) => page.locator(".card", { has: page.locator(".label", { hasText: label }) });

async function signIn(page, h, password = "pw") {
  await page.locator("#f-server").fill(h.taldrin);
  await page.locator("#f-user").fill("anna");
  await page.locator("#f-pw").fill(password);
  await page.getByRole("button", { name: "ANMELDEN" }).click();
}

async function signedIn(page, h) {
  await page.locator("#f-user").waitFor(WAIT);
  await signIn(page, h);
  await card(page, "LÄUFT GERADE").waitFor(WAIT);
}

// Runs `fn` once the page has polled at least twice more.
async function afterPolls(page, n = 2) {
  for (let i = 0; i < n; i++) await page.waitForResponse((r) => r.url().endsWith("/state"), WAIT);
}

// Polls `check` until it returns true or WAIT's limit passes; its last answer.
async function eventually(check) {
  const end = Date.now() + WAIT.timeout;
  while (!(await check()) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  return check();
}

before(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "taldrin-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 560, height: 760 },
    args: ["--no-sandbox", "--headless", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
});

after(async () => { await context.close(); });

test("sign-in: empty server, wrong password, then the right one", async () => {
  await withPage(async (h, page) => {
    await page.locator("#f-server").waitFor(WAIT);
    assert.equal(await page.locator("#srv").textContent(), "nicht angemeldet · ");
    assert.equal(await page.locator("#f-server").inputValue(), "");
    assert.equal(await page.locator("#f-server").getAttribute("placeholder"), "taldrin.example.org");
    assert.equal(await page.locator("#f-user").getAttribute("autocomplete"), "username");
    assert.equal(await page.locator("#f-pw").getAttribute("autocomplete"), "current-password");
    assert.ok(await page.locator("#out").isHidden());
    await shot(page, "sign-in");

    // The browser refuses to send the form while a field is empty.
    await page.locator("#f-user").fill("anna");
    await page.locator("#f-pw").fill("pw");
    let sent = false;
    page.on("request", (r) => { if (r.url().endsWith("/login")) sent = true; });
    await page.getByRole("button", { name: "ANMELDEN" }).click();
    await afterPolls(page);
    assert.equal(sent, false);
    assert.ok(await page.locator("#le").isHidden());

    await signIn(page, h, "falsch");
    await page.locator("#le").waitFor(WAIT);
    assert.equal(await page.locator("#le").textContent(), "Benutzername oder Passwort falsch.");
    assert.equal(await page.locator("#lb").textContent(), "ANMELDEN");
    assert.ok(await page.locator("#lb").isEnabled());
    // What was typed survives the polls.
    await afterPolls(page);
    assert.equal(await page.locator("#f-pw").inputValue(), "falsch");

    await signIn(page, h);
    await card(page, "LÄUFT GERADE").waitFor(WAIT);
    assert.equal(await page.locator("#srv").textContent(), "anna · " + h.taldrin);
    assert.ok(await page.locator("#out").isVisible());
    assert.equal(await card(page, "LÄUFT GERADE").locator(".muted").textContent(), "Kein Spiel erkannt");
    assert.equal(await page.locator(".big").first().textContent(), String(TITLES.length));
    assert.equal(await page.locator(".synced .muted").textContent(), "noch nichts");
  });
});

test("the sign-in form is pre-filled with the server unless it is empty or https://", async () => {
  await withPage(async (h, page) => {
    await page.locator("#f-server").waitFor(WAIT);
    for (const [server, shown] of [["https://", ""], ['https://taldrin.example/"><b>x', 'https://taldrin.example/"><b>x'], ["", ""]]) {
      await h.cmd({ cmd: "server", value: server });
      await page.reload();
      await page.locator("#f-server").waitFor(WAIT);
      assert.equal(await page.locator("#f-server").inputValue(), shown, server);
      assert.equal(await page.locator("#srv").textContent(), "nicht angemeldet · " + server);
      assert.equal(await page.locator("#c b").count(), 0);
    }
  });
});

test("a running game, its running time, its end and the delivery", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    await h.cmd({ cmd: "start_game", title: "Hades" });
    await h.cmd({ cmd: "cycle" });
    const row = page.locator(".game");
    await row.waitFor(WAIT);
    assert.equal(await row.locator(".title").textContent(), "Hades");
    let elapsed = 0;
    for (const [seconds, text] of [[0, "0 s"], [59, "59 s"], [60, "1 min"], [3599, "59 min"], [3600, "1 h 0 min"], [3725, "1 h 2 min"]]) {
      await h.cmd({ cmd: "advance", seconds: seconds - elapsed });
      elapsed = seconds;
      await page.locator(".game .time", { hasText: new RegExp("^" + text + "$") }).waitFor(WAIT);
    }
    await shot(page, "main-running");

    await h.cmd({ cmd: "stop_game", title: "Hades" });
    await h.cmd({ cmd: "cycle" });
    await card(page, "LÄUFT GERADE").locator("text=Kein Spiel erkannt").waitFor(WAIT);
    const world = await h.cmd({ cmd: "state" });
    assert.equal(world.delivered.sessions.length, 1);
    assert.equal(world.delivered.sessions[0].title, "Hades");
    const synced = await page.locator(".synced .muted").textContent();
    assert.equal(synced, world.state.last_sync.replace("T", " "));
    assert.equal(await page.locator(".big").nth(2).textContent(), "0");
  });
});

test("a title with angle brackets, an ampersand and quotes shows as text", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    await h.cmd({ cmd: "start_game", title: TITLES[2] });
    await h.cmd({ cmd: "cycle" });
    await page.locator(".game").waitFor(WAIT);
    assert.equal(await page.locator(".game .title").textContent(), TITLES[2]);
    assert.equal(await page.locator(".game .title *").count(), 0);
    await h.cmd({ cmd: "error", text: "<i>Server weg</i>" });
    await page.locator("#c > .err").waitFor(WAIT);
    assert.equal(await page.locator("#c > .err").textContent(), "<i>Server weg</i>");
    await h.cmd({ cmd: "stop_game", title: TITLES[2] });
  });
});

test("the update card in each of its states", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    assert.ok(await page.locator("#badge").isHidden());
    const offer = { version: "2.0.0", file: "x.exe", sha256: "00", notes: ["Schneller", "<b>fett</b>"], current: "1.9.0" };
    const cases = [
      { state: "idle", label: "UPDATE VERFÜGBAR", texts: ["2.0.0 statt 1.9.0", "Schneller", "<b>fett</b>", "JETZT AKTUALISIEREN"], absent: ["Update fehlgeschlagen"] },
      { state: "error", label: "UPDATE VERFÜGBAR", texts: ["JETZT AKTUALISIEREN", "Update fehlgeschlagen. Einzelheiten stehen im Protokoll."] },
      { state: "idle", notes: [], label: "UPDATE VERFÜGBAR", texts: ["Keine Angaben zu den Änderungen."] },
      { state: "busy", label: "UPDATE LÄUFT", texts: ["Fassung 2.0.0 wird geladen … das dauert einen Moment."], absent: ["JETZT"] },
      { state: "done", label: "AKTUALISIERT", texts: ["Fassung 2.0.0 eingespielt — der Tracker startet gleich neu."], absent: ["JETZT"] },
    ];
    for (const c of cases) {
      await h.cmd({ cmd: "update", offer: { ...offer, notes: c.notes || offer.notes }, state: c.state });
      const box = card(page, c.label);
      await box.waitFor(WAIT);
      // The card may still show the case before under the same heading: wait for it to follow.
      let text = "";
      await eventually(async () => {
        text = await box.textContent();
        return c.texts.every((t) => text.includes(t));
      });
      for (const t of c.texts) assert.ok(text.includes(t), c.state + ": " + t + " in " + text);
      for (const t of c.absent || []) assert.ok(!text.includes(t), c.state + ": no " + t);
      assert.ok(await page.locator("#badge").isVisible());
      if (c.state === "error") await shot(page, "update-error");
    }
    await h.cmd({ cmd: "update", offer, state: "idle" });
    await page.getByRole("button", { name: "JETZT AKTUALISIEREN" }).waitFor(WAIT);
    const sent = page.waitForRequest((r) => r.url().endsWith("/update") && r.method() === "POST");
    await page.getByRole("button", { name: "JETZT AKTUALISIEREN" }).click();
    await sent;
    await h.cmd({ cmd: "update", offer: null, state: "idle" });
    await afterPolls(page);
    assert.equal(await card(page, "UPDATE").count(), 0);
    assert.ok(await page.locator("#badge").isHidden());
  });
});

test("the notice card and VERSTANDEN", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    for (const notice of ["", null, { from: "1.8.0" }]) {
      await h.cmd({ cmd: "notice", notice });
      await afterPolls(page);
      assert.equal(await card(page, "NEU IN DIESER FASSUNG").count(), 0, JSON.stringify(notice));
    }
    await h.cmd({ cmd: "notice", notice: { version: "1.9.0", notes: ["Neue Seite"], from: "" } });
    const box = card(page, "NEU IN DIESER FASSUNG");
    await box.waitFor(WAIT);
    assert.equal(await box.locator(".ver").textContent(), "1.9.0 zuvor —");
    assert.equal(await box.locator("li").textContent(), "Neue Seite");
    await shot(page, "notice");
    await box.getByRole("button", { name: "VERSTANDEN" }).click();
    await box.waitFor({ state: "detached", ...WAIT });
    assert.equal((await h.cmd({ cmd: "state" })).state.notice, "");
  });
});

test("Epic card: unlinked with the code box surviving polls, linked, failed, unlinked again", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    const epic = card(page, "EPIC-BIBLIOTHEK");
    assert.ok((await epic.textContent()).includes("Nicht verbunden. Ohne Anmeldung wird die Bibliothek aus dem lokalen Katalog-Cache geschätzt und enthält meist zu viele Titel."));
    assert.ok(await page.locator("#codebox").isHidden());
    await epic.getByRole("button", { name: "MIT EPIC VERBINDEN" }).click();
    await page.locator("#code").fill("halb getippt");
    assert.equal(await page.locator("#code").getAttribute("autocomplete"), "off");
    await shot(page, "epic-code-box");
    // The page is frozen: polls change nothing, not even the header.
    await h.cmd({ cmd: "error", text: "sollte nicht erscheinen" });
    await afterPolls(page, 3);
    assert.equal(await page.locator("#code").inputValue(), "halb getippt");
    assert.equal(await page.locator("#c > .err").count(), 0);

    // An empty code is refused with the message of the exchange.
    await page.locator("#code").fill("");
    await page.getByRole("button", { name: "VERBINDEN", exact: true }).click();
    await page.locator("#codeerr").waitFor(WAIT);
    assert.equal(await page.locator("#codeerr").textContent(), "Bitte den Anmeldecode einfügen.");
    await h.cmd({ cmd: "error", text: "" });

    // The sign-in window links the account: the freeze ends.
    await h.cmd({ cmd: "epic_link", name: "Spieler <1>" });
    await epic.locator("b").waitFor(WAIT);
    assert.equal(await epic.locator("p").first().textContent(), "Verbunden als Spieler <1>.");
    assert.ok((await epic.textContent()).includes("Die Titel kommen direkt aus deinem Konto — die Zahl stimmt."));
    assert.ok(await epic.getByRole("button", { name: "ERNEUT VERBINDEN" }).isVisible());

    const cases = [
      { exact: false, error: "", cache: true, button: "ERNEUT VERBINDEN" },
      { exact: null, error: "", cache: false, button: "ERNEUT VERBINDEN" },
      { exact: true, error: "Epic <antwortet> nicht", cache: false, button: "NEU VERBINDEN" },
    ];
    for (const c of cases) {
      await h.cmd({ cmd: "epic_state", exact: c.exact, error: c.error });
      await epic.getByRole("button", { name: c.button, exact: true }).waitFor(WAIT);
      // The button may still be the one of the case before: wait for the card to follow.
      const cacheLine = async () =>
        (await epic.textContent()).includes("Letzter Abgleich lief noch über den Katalog-Cache.");
      assert.ok(await eventually(async () => (await cacheLine()) === c.cache), JSON.stringify(c));
      if (c.error) {
        assert.equal(await epic.locator(".err").innerText(),
          "Letzter Abruf fehlgeschlagen: " + c.error + "\nDie bisherige Liste bleibt bestehen — neu verbinden hilft.");
        await shot(page, "epic-linked-error");
      }
    }

    let question = null;
    page.once("dialog", (d) => { question = d.message(); d.dismiss(); });
    await epic.getByRole("button", { name: "TRENNEN" }).click();
    await afterPolls(page);
    assert.equal(question, "Epic-Konto trennen? Die bereits übertragene Bibliothek bleibt erhalten.");
    assert.ok(await epic.getByRole("button", { name: "TRENNEN" }).isVisible());
    page.once("dialog", (d) => d.accept());
    await epic.getByRole("button", { name: "TRENNEN" }).click();
    await epic.getByRole("button", { name: "MIT EPIC VERBINDEN" }).waitFor(WAIT);
    assert.equal((await h.cmd({ cmd: "state" })).state.epic_account, null);
  });
});

test("settings: autostart, the log's colours and scroll position, clearing it", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    const noise = Array.from({ length: 120 }, (_, i) => "Zeile " + i);
    await h.cmd({ cmd: "log", lines: [...noise, "Update fehlgeschlagen: <Netz>", "PRÜFSUMME PASST NICHT", "alles gut"] });
    await page.locator("#gear").click();
    const settings = card(page, "EINSTELLUNGEN");
    await settings.waitFor(WAIT);
    assert.ok(await page.locator("#gear.on").isVisible());
    assert.ok((await settings.textContent()).includes("Installiert ist " + (await h.cmd({ cmd: "state" })).state.version + "."));
    await page.locator("#log div", { hasText: "alles gut" }).waitFor(WAIT);
    const warnings = await page.locator("#log .warn").allTextContents();
    assert.equal(warnings.length, 2);
    assert.ok(warnings[0].endsWith("Update fehlgeschlagen: <Netz>"));
    assert.ok(warnings[1].endsWith("PRÜFSUMME PASST NICHT"));
    assert.equal(await page.locator(".path").textContent(), (await h.cmd({ cmd: "state" })).state.log_dir);
    const log = page.locator("#log");
    const atBottom = () => log.evaluate((b) => b.scrollTop + b.clientHeight >= b.scrollHeight - 2);
    assert.ok(await atBottom(), "a fresh log is shown from its end");
    await shot(page, "settings");

    // A player who scrolled up stays there through polls and log reloads.
    await log.evaluate((b) => { b.scrollTop = 0; });
    await h.cmd({ cmd: "log", lines: ["neu 1"] });
    await page.waitForResponse((r) => r.url().endsWith("/logs"), WAIT);
    await afterPolls(page);
    assert.equal(await log.evaluate((b) => b.scrollTop), 0);
    // One at the bottom follows new lines.
    await log.evaluate((b) => { b.scrollTop = b.scrollHeight; });
    await h.cmd({ cmd: "log", lines: ["neu 2"] });
    await page.locator("#log div", { hasText: "neu 2" }).waitFor(WAIT);
    assert.ok(await atBottom());

    const toggle = settings.locator("button.auto");
    assert.equal(await toggle.textContent(), "AUS");
    await toggle.click();
    await settings.getByRole("button", { name: "AN", exact: true }).waitFor(WAIT);
    assert.equal((await h.cmd({ cmd: "state" })).state.autostart, true);
    await settings.getByRole("button", { name: "AN", exact: true }).click();
    await settings.getByRole("button", { name: "AUS", exact: true }).waitFor(WAIT);

    // An empty log folder.
    for (const f of fs.readdirSync(h.logDir)) fs.rmSync(path.join(h.logDir, f));
    await page.locator("#log", { hasText: "Noch nichts protokolliert." }).waitFor(WAIT);

    await h.cmd({ cmd: "log", lines: ["etwas"] });
    let question = null;
    page.once("dialog", (d) => { question = d.message(); d.accept(); });
    await card(page, "PROTOKOLL").getByRole("button", { name: "PROTOKOLL LEEREN" }).click();
    await page.locator("#log div", { hasText: "Protokoll geleert" }).waitFor(WAIT);
    assert.equal(question, "Protokoll wirklich leeren?");
    assert.equal(await page.locator("#log div").count(), 1);

    await page.locator("#gear").click();
    await card(page, "LÄUFT GERADE").waitFor(WAIT);
    assert.ok(await page.locator("#gear.on").count() === 0);
  });
});

test("sign-out with its question; the settings view comes back after the next sign-in", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    await page.locator("#gear").click();
    await card(page, "EINSTELLUNGEN").waitFor(WAIT);
    let question = null;
    page.once("dialog", (d) => { question = d.message(); d.dismiss(); });
    await page.locator("#out").click();
    await afterPolls(page);
    assert.equal(question, "Vom Taldrin abmelden? Laufende Spielzeit wird vorher noch übertragen.");
    assert.equal((await h.cmd({ cmd: "state" })).state.needs_login, false);

    page.once("dialog", (d) => d.accept());
    await page.locator("#out").click();
    await page.locator("#f-server").waitFor(WAIT);
    assert.equal(await page.locator("#f-server").inputValue(), h.taldrin);
    assert.ok(await page.locator("#out").isHidden());
    await page.locator("#f-user").fill("anna");
    await page.locator("#f-pw").fill("pw");
    await page.getByRole("button", { name: "ANMELDEN" }).click();
    await card(page, "EINSTELLUNGEN").waitFor(WAIT);
  });
});

test("two failed polls change nothing; the tracker's end draws the ended view", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    let failures = 0;
    await page.route("**/state", (route) => (failures++ < 2 ? route.abort() : route.continue()));
    await afterPolls(page, 1);
    await page.waitForTimeout(4500);
    await page.unroute("**/state");
    assert.ok(failures >= 3);
    assert.ok(await card(page, "LÄUFT GERADE").isVisible());

    await h.quit();
    await page.locator("text=Der Tracker wurde beendet.").waitFor(WAIT);
    assert.equal(await page.locator("h1").textContent(), "TALDRIN-TRACKER");
    assert.equal(await page.locator("body > *").count(), 2);
    await shot(page, "ended");
  });
});

// The local calendar day `back` days before today at hh:mm, as the session
// time stamp the tracker writes (UTC, no zone).
function localStamp(back, hh, mm) {
  const now = new Date();
  return utcStamp(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back, hh, mm));
}
const utcStamp = (d) => d.toISOString().slice(0, 19);
const twoDigits = (n) => String(n).padStart(2, "0");

test("history: empty, then a session waiting for the server and delivered", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    const history = card(page, "VERLAUF");
    await history.waitFor(WAIT);
    assert.equal((await history.locator(".muted").textContent()), "Noch keine Sitzung aufgezeichnet.");
    assert.equal(await history.locator("svg").count(), 0);
    await shot(page, "history-empty");

    // Nothing changed: the polls do not fetch the history again.
    let fetched = 0;
    page.on("request", (r) => { if (r.url().endsWith("/history")) fetched += 1; });
    await afterPolls(page, 3);
    assert.equal(fetched, 0);

    await h.cmd({ cmd: "start_game", title: "Hades" });
    await h.cmd({ cmd: "cycle" });
    await page.locator(".game").waitFor(WAIT);
    await h.cmd({ cmd: "advance", seconds: 3725 });
    await h.cmd({ cmd: "stop_game", title: "Hades" });
    await h.cmd({ cmd: "sessions_fail", times: 1 });
    await h.cmd({ cmd: "cycle" });
    const row = history.locator(".hrow");
    await row.waitFor(WAIT);
    assert.equal(await row.count(), 1);
    assert.equal(await row.locator(".title").textContent(), "Hades");
    assert.equal(await row.locator(".dur").textContent(), "1 h 2 min");
    assert.match(await row.locator(".when").textContent(), /^(heute|gestern) \d\d:\d\d$/);
    assert.equal(await row.locator(".mark").textContent(), "wartet");
    assert.equal(await row.locator(".mark").evaluate((e) => getComputedStyle(e).color), "rgb(185, 202, 203)");
    assert.equal(await page.locator(".big").nth(2).textContent(), "1");
    await shot(page, "history-waiting");

    await h.cmd({ cmd: "cycle" });
    await row.locator(".mark", { hasText: "übertragen" }).waitFor(WAIT);
    assert.equal(await row.locator(".mark").evaluate((e) => getComputedStyle(e).color), "rgb(78, 222, 163)");
    const route = await page.evaluate(async () => (await fetch("/history", { headers: { "X-Taldrin-Key": key } })).json());
    assert.equal(route.sessions.length, 1);
    assert.equal(route.sessions[0].delivered, true);
    assert.equal(route.days.length, 7);
    assert.equal(route.days.reduce((sum, d) => sum + d.seconds, 0), 3725);
    assert.equal(await history.locator(".week").textContent(), "1 h 2 min");
    await shot(page, "history-delivered");
  });
});

test("history: the week as seven bars and the ten newest sessions", async () => {
  await withPage(async (h, page) => {
    await signedIn(page, h);
    await card(page, "VERLAUF").waitFor(WAIT);
    const older = Array.from({ length: 7 }, (_, i) => ({ back: 14 - i, hh: 12, mm: 0, seconds: 600, delivered: true }));
    const week = [
      { back: 6, hh: 20, mm: 0, seconds: 3600, delivered: true },
      { back: 4, hh: 21, mm: 0, seconds: 1800, delivered: true },
      { back: 3, hh: 18, mm: 0, seconds: 7200, delivered: true },
      { back: 1, hh: 23, mm: 30, seconds: 2700, delivered: true, title: "Über <Mitternacht>" },
      { back: 0, hh: 0, mm: 20, seconds: 5400, delivered: false },
    ];
    const sessions = [...older, ...week].map((s) => {
      const start = localStamp(s.back, s.hh, s.mm);
      return {
        title: s.title || "Celeste", store: "steam", started_at: start,
        ended_at: utcStamp(new Date(Date.parse(start + "Z") + s.seconds * 1000)), seconds: s.seconds, delivered: s.delivered,
      };
    });
    await h.cmd({ cmd: "history", sessions });
    const history = card(page, "VERLAUF");
    const rows = history.locator(".hrow");
    await rows.first().waitFor(WAIT);
    assert.equal(await rows.count(), 10);

    // Yesterday 23:30 to today 00:15 counts on both days.
    const expected = [3600, 0, 1800, 7200, 0, 1800, 900 + 5400];
    assert.equal(await history.locator(".week").textContent(), "5 h 45 min");
    const bars = history.locator("svg rect");
    assert.equal(await bars.count(), 7);
    const heights = await bars.evaluateAll((rs) => rs.map((r) => Number(r.getAttribute("height"))));
    const tallest = heights.indexOf(Math.max(...heights));
    assert.equal(tallest, 3, String(heights));
    for (let i = 0; i < 7; i++) {
      if (expected[i] === 0) assert.ok(heights[i] <= 2, "day " + i + ": " + heights[i]);
      else assert.ok(Math.abs(heights[i] / heights[3] - expected[i] / 7200) < 0.05, "day " + i + ": " + heights);
    }
    const fills = await bars.evaluateAll((rs) => rs.map((r) => getComputedStyle(r).fill));
    assert.equal(fills[6], "rgb(0, 219, 233)");
    assert.ok(fills.slice(0, 6).every((f) => f !== fills[6]), String(fills));
    const initials = await history.locator("svg text").allTextContents();
    const now = new Date();
    assert.deepEqual(initials, [6, 5, 4, 3, 2, 1, 0].map((back) =>
      "SMDMDFS"[new Date(now.getFullYear(), now.getMonth(), now.getDate() - back).getDay()]));

    // Newest first: today, yesterday, then weekday and date.
    const when = await rows.locator(".when").allTextContents();
    assert.equal(when[0], "heute 00:20");
    assert.equal(when[1], "gestern 23:30");
    const third = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3);
    assert.equal(when[2], ["So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"][third.getDay()] + " " +
      twoDigits(third.getDate()) + "." + twoDigits(third.getMonth() + 1) + ".");
    assert.equal(await rows.nth(1).locator(".title").textContent(), "Über <Mitternacht>");
    assert.deepEqual(await rows.locator(".dur").allTextContents(),
      ["1 h 30 min", "45 min", "2 h 0 min", "30 min", "1 h 0 min", "10 min", "10 min", "10 min", "10 min", "10 min"]);
    assert.deepEqual((await rows.locator(".mark").allTextContents()).slice(0, 2), ["wartet", "übertragen"]);
    await history.scrollIntoViewIfNeeded();
    await shot(page, "history-week");
  });
});

// What any program (curl, say) gets from the control server: nothing but the
// page shell without the key.
async function plainRequest(url, init = {}) {
  const r = await fetch(url, { cache: "no-store", ...init });
  return { status: r.status, body: await r.text(), headers: r.headers };
}

test("without the key the page asks for nothing and says how to get in; other programs are refused", async () => {
  const h = await Harness.start();
  const page = await context.newPage();
  try {
    const asked = [];
    page.on("request", (r) => { if (r.resourceType() === "fetch") asked.push(r.url()); });
    await page.goto(h.url);
    await card(page, "KEIN ZUGANG").waitFor(WAIT);
    assert.ok((await card(page, "KEIN ZUGANG").textContent()).includes("Diese Seite lässt sich nur über den Tracker öffnen."));
    assert.deepEqual(asked, []);
    await shot(page, "locked");

    for (const [method, route] of [["GET", "state"], ["GET", "logs"], ["POST", "logout"], ["POST", "ticket"], ["POST", "show"]]) {
      const answer = await plainRequest(h.url + route, { method });
      assert.equal(answer.status, 403, method + " /" + route);
      assert.deepEqual(JSON.parse(answer.body), { error: "Zugriff verweigert" });
      assert.equal(answer.headers.get("x-frame-options"), "DENY");
    }
    const wrong = await plainRequest(h.url + "state", { headers: { "X-Taldrin-Key": h.key.replace(/.$/, (c) => (c === "0" ? "1" : "0")) } });
    assert.equal(wrong.status, 403);
    const right = await plainRequest(h.url + "state", { headers: { "X-Taldrin-Key": h.key } });
    assert.equal(right.status, 200);
    assert.equal(JSON.parse(right.body).needs_login, true);

    // The key arrives later, as the window hands it over: the page comes alive.
    await page.goto(h.keyedUrl);
    await page.locator("#f-server").waitFor(WAIT);
  } finally {
    await page.close();
    await h.stop();
  }
});

test("a browser started with a ticket trades it once for the key", async () => {
  const h = await Harness.start();
  const page = await context.newPage();
  const second = await context.newPage();
  try {
    const issued = await plainRequest(h.url + "ticket", { method: "POST", headers: { "X-Taldrin-Key": h.key } });
    assert.equal(issued.status, 200);
    const ticket = JSON.parse(issued.body).ticket;
    assert.match(ticket, /^[0-9a-f]{64}$/);
    await page.goto(h.url + "#ticket=" + ticket);
    await page.locator("#f-server").waitFor(WAIT);
    await signIn(page, h);
    await card(page, "LÄUFT GERADE").waitFor(WAIT);
    // The spent ticket is gone from the address and opens nothing any more.
    assert.equal(page.url(), h.url);
    await second.goto(h.url + "#ticket=" + ticket);
    await card(second, "KEIN ZUGANG").waitFor(WAIT);
  } finally {
    await second.close();
    await page.close();
    await h.stop();
  }
});

test("another site can neither drive the tracker nor frame its page", async () => {
  const h = await Harness.start();
  // A hostile page on another origin, which even knows the page's keyed address.
  const http = await import("node:http");
  const evil = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end("<!doctype html><title>Gewinnspiel</title><iframe id=f width=500 height=500 src='" + h.keyedUrl + "'></iframe>");
  });
  await new Promise((resolve) => evil.listen(0, "127.0.0.1", resolve));
  const evilUrl = "http://localhost:" + evil.address().port + "/";
  const page = await context.newPage();
  try {
    const login = await plainRequest(h.url + "login", {
      method: "POST", headers: { "X-Taldrin-Key": h.key, "Content-Type": "application/json" },
      body: JSON.stringify({ server: h.taldrin, username: "anna", password: "pw" }),
    });
    assert.equal(login.status, 200, login.body);
    await page.goto(evilUrl);
    // The frame stays empty: the page forbids every framing.
    await page.waitForTimeout(1500);
    const framed = page.frames().filter((f) => f !== page.mainFrame());
    assert.equal(framed.length, 1);
    const shown = await framed[0].evaluate(() => document.querySelectorAll("#gear, #c").length).catch(() => 0);
    assert.equal(shown, 0);
    await shot(page, "framed");

    // Requests from the other site go nowhere: the player stays signed in.
    const results = await page.evaluate(async (target) => {
      const out = {};
      for (const [name, init] of [["state", {}], ["logout", { method: "POST" }],
        ["login", { method: "POST", headers: { "Content-Type": "text/plain" }, body: "{}" }]]) {
        try {
          const r = await fetch(target + name, { ...init, mode: "no-cors" });
          out[name] = r.type;
        } catch (e) {
          out[name] = "error";
        }
      }
      return out;
    }, h.url);
    for (const name of ["state", "logout", "login"]) assert.ok(["opaque", "error"].includes(results[name]), name + ": " + results[name]);
    const state = await plainRequest(h.url + "state", { headers: { "X-Taldrin-Key": h.key } });
    assert.equal(JSON.parse(state.body).needs_login, false);
  } finally {
    await page.close();
    evil.close();
    await h.stop();
  }
});
