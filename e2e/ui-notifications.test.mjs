// Notification cards as the user reads them, in both themes.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { useApp } from "./harness.mjs";

const SCREENSHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");

const env = useApp();

// WCAG contrast of each text part of the card against the card's background,
// from the computed colours (any CSS colour form, resolved through a canvas).
function contrasts(card) {
  const ctx = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
  const rgb = (colour) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, 1, 1);
    return [...ctx.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  };
  const luminance = (colour) => {
    const [r, g, b] = rgb(colour).map((c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const background = luminance(getComputedStyle(card).backgroundColor);
  const ratio = (el) => {
    const text = luminance(getComputedStyle(el).color);
    const [hi, lo] = text > background ? [text, background] : [background, text];
    return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
  };
  return {
    title: ratio(card.querySelector("[data-testid=notification-title]")),
    description: ratio(card.querySelector("[data-testid=notification-description]")),
    link: ratio(card.querySelector("a")),
  };
}

test("an error card is readable in the dark and the light theme and its copy button draws an icon", async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  const page = await env.browser.open(env.app.address);
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  await page.evaluate(() => {
    Promise.reject({ code: 9000, message: "kubectl was not found in the PATH", log: false });
  });
  const card = page.getByRole("status").filter({ hasText: "9000: kubectl not found" });
  await card.waitFor();
  // The pointer over the card holds its timer while the test looks at it.
  await card.hover();

  const icon = await card.getByRole("button", { name: "Copy" }).locator("svg").boundingBox();
  assert.ok(icon && icon.width > 0 && icon.height > 0, "the copy button shows a drawn icon");

  for (const theme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    const seen = await card.evaluate(contrasts);
    for (const [part, ratio] of Object.entries(seen))
      assert.ok(ratio >= 4.5, `${theme} theme: the ${part} has a contrast of ${ratio}:1`);
    await card.screenshot({ path: join(SCREENSHOTS, `notification-${theme}.png`) });
  }
  await page.close();
});
