// The shell's native open and save dialogs, reached through the same bridge as
// the commands. The argument objects below are the whole interface the shell
// serves; every key is always present.
//
//   "plugin:dialog|open"  {title: string, directory: boolean, multiple: false,
//                          filters: [{name: string, extensions: string[]}]}
//   "plugin:dialog|save"  {title: string, defaultPath: string,
//                          filters: [{name: string, extensions: string[]}]}
//
// `filters` is an empty list when the dialog has no filter; extensions are
// written without dots. The answer is the chosen path as a string, or null
// when the person cancels. Any answer that is not a string counts as a cancel.

import { invoke } from "./bridge";

export const openDialogCommand = "plugin:dialog|open";
export const saveDialogCommand = "plugin:dialog|save";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title: string;
  directory: boolean;
  multiple: false;
  filters: DialogFilter[];
}

export interface SaveDialogOptions {
  title: string;
  defaultPath: string;
  filters: DialogFilter[];
}

export const imageFilter: DialogFilter = { name: "Image", extensions: ["png", "jpg", "jpeg", "ico"] };
export const backupFilter: DialogFilter = { name: "Mirrovane Backup", extensions: ["zip"] };

export function chosenPath(answer: unknown): string | null {
  return typeof answer === "string" ? answer : null;
}

export async function openDialog(options: OpenDialogOptions): Promise<string | null> {
  return chosenPath(await invoke<unknown>(openDialogCommand, { ...options }));
}

export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return chosenPath(await invoke<unknown>(saveDialogCommand, { ...options }));
}

const exportSuffix = ".mirrovane.zip";
// A file name holds 255 bytes, and a clone's name of 72 scalars can need
// 288; the export first writes its archive as the name with ".part" added.
const fileNameBytes = 255 - ".part".length;

// The clone's name goes in as it is: the save dialog, not the page, deals
// with characters that a file name cannot hold. Only its length is cut, at
// a scalar boundary, so that the suggested name fits with its suffix.
export function exportFileName(cloneName: string): string {
  const encoder = new TextEncoder();
  let room = fileNameBytes - encoder.encode(exportSuffix).length;
  let name = "";
  for (const scalar of cloneName) {
    room -= encoder.encode(scalar).length;
    if (room < 0) break;
    name += scalar;
  }
  return `${name}${exportSuffix}`;
}
