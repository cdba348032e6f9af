import { useLayoutEffect, useMemo, useRef } from "react";

// Handlers that keep their identity for the life of the component while
// always running the latest version given: children drawn only on new props
// (the clone cards) receive them without being drawn again each time their
// owner is.
// They are meant for events, which run after the commit that set them.
export function useStableHandlers<T extends { [K in keyof T]: (...args: never[]) => unknown }>(latest: T): T {
  const current = useRef(latest);
  useLayoutEffect(() => {
    current.current = latest;
  });
  const keys = Object.keys(latest).join("\n");
  return useMemo(() => {
    const stable: Record<string, (...args: never[]) => unknown> = {};
    for (const key of keys.split("\n")) {
      stable[key] = (...args: never[]) => (current.current as Record<string, (...args: never[]) => unknown>)[key](...args);
    }
    return stable as T;
  }, [keys]);
}
