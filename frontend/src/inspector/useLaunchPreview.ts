import { useRef, useState } from "react";
import { api } from "../api";

const copiedForMs = 1800;

// The launch command as the backend previews it, fetched each time the
// preview opens; an answer that arrives after the preview was closed and
// opened again, or after the inspector moved on, is dropped.
export function useLaunchPreview(cloneId: string) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [copied, setCopied] = useState(false);
  const request = useRef(0);

  const toggle = () => {
    const opening = !open;
    setOpen(opening);
    if (!opening) return;
    const asked = ++request.current;
    const settle = (answer: string) => {
      if (asked === request.current) setText(answer);
    };
    api.previewLaunchCommand(cloneId).then(settle, (failure: unknown) => settle(String(failure)));
  };

  const copy = () => {
    if (text === "" || !navigator.clipboard) return;
    navigator.clipboard.writeText(text).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), copiedForMs);
      },
      () => {},
    );
  };

  return { open, text, copied, toggle, copy };
}

export type LaunchPreview = ReturnType<typeof useLaunchPreview>;
