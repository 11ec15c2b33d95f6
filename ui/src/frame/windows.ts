import { randomId } from "../command/random";
import { hasNativeBridge, nativeWindowFacility } from "../ipc";
import { PRODUCT_NAME } from "../product";
import type { Point, Size, WindowFacility, WindowOptions } from "../host/interfaces";

export type { WindowOptions } from "../host/interfaces";

let facility: WindowFacility | undefined;

export function setWindowFacility(f: WindowFacility | undefined): void {
  facility = f;
}

// The facility set for this page, else the shell's when the page runs in it.
function current(): WindowFacility | undefined {
  if (!facility && hasNativeBridge()) facility = nativeWindowFacility();
  return facility;
}

function windows(): WindowFacility {
  const f = current();
  if (!f) throw new Error("window operations are not available in this page");
  return f;
}

function newWindowLabel(): string {
  return `main-${randomId(20)}`;
}

// A new window as large as the current one, 200 right of and 50 below it.
function newWindowOptions(url: string, position: Point, size: Size): WindowOptions {
  return {
    url,
    title: PRODUCT_NAME,
    width: size.width,
    height: size.height,
    minWidth: 1000,
    minHeight: 500,
    x: position.x + 200,
    y: position.y + 50,
    resizable: true,
    decorations: true,
    visible: true,
    fullscreen: false,
    dragDropEnabled: false,
    titleBarStyle: "overlay",
    hiddenTitle: true,
  };
}

export async function openWindow(address = "/"): Promise<string> {
  const w = windows();
  const [scale, position, size] = await Promise.all([w.scaleFactor(), w.outerPosition(), w.outerSize()]);
  const logical = (n: number) => n / scale;
  const label = newWindowLabel();
  await w.create(
    label,
    newWindowOptions(address, { x: logical(position.x), y: logical(position.y) }, { width: logical(size.width), height: logical(size.height) }),
  );
  return label;
}

export function closeWindow(): Promise<void> {
  return windows().close();
}

export function setWindowTitle(title: string): Promise<void> {
  document.title = title;
  const f = current();
  return f ? f.setTitle(title) : Promise.resolve();
}

// The title bar takes the theme setting: "auto" leaves it to the desktop, as the page does.
export function setWindowTheme(setting: string | undefined): Promise<void> {
  const f = current();
  return f ? f.setTheme(setting === "dark" || setting === "light" ? setting : null) : Promise.resolve();
}
