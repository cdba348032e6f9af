import { useCallback, useState } from "react";

export type BannerStatus = "running" | "success" | "error";

export interface Banner {
  status: BannerStatus;
  title: string;
  stepText: string;
  durationMs?: number;
  timestamp: string;
}

export function timeOfDay(date: Date = new Date()): string {
  return date.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

export type RunOperation = <T>(
  title: string,
  runningText: string,
  action: () => Promise<T>,
  successText: (result: T) => string,
) => Promise<T | null>;

// Every operation that changes or probes the system goes through here: busy on,
// a running banner, then the outcome with its duration. It never rejects; a
// failure gives null and the backend's text in the banner.
export function useOperationRunner() {
  const [busy, setBusy] = useState(false);
  const [banner, setBanner] = useState<Banner | null>(null);

  const runOperation: RunOperation = useCallback(async (title, runningText, action, successText) => {
    const started = performance.now();
    const elapsed = () => Math.round(performance.now() - started);
    setBusy(true);
    setBanner({ status: "running", title, stepText: runningText, timestamp: timeOfDay() });
    try {
      const result = await action();
      const stepText = successText(result);
      setBanner({ status: "success", title, stepText, durationMs: elapsed(), timestamp: timeOfDay() });
      return result;
    } catch (failure) {
      setBanner({ status: "error", title, stepText: String(failure), durationMs: elapsed(), timestamp: timeOfDay() });
      return null;
    } finally {
      setBusy(false);
    }
  }, []);

  return { busy, banner, setBanner, runOperation };
}
