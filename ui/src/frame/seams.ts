import { createSignal } from "solid-js";

// The window's command palette: open or closed, toggled by its key and button.
const [paletteOpen, setPaletteOpen] = createSignal(false);
export { paletteOpen };

export function openCommandPalette(): void {
  setPaletteOpen((open) => !open);
}

export function closeCommandPalette(): void {
  setPaletteOpen(false);
}

// The create dialog registers itself here; until then the button does nothing.
let createResource: (() => void) | undefined;

export function setCreateResourceHandler(handler: (() => void) | undefined): void {
  createResource = handler;
}

export function openCreateResource(): void {
  createResource?.();
}
