// The backend's defaults of the records the page fills in itself: the nested
// records of a create request, and the test records. They live in
// recordDefaults.json, which the end-to-end harness reads too and a backend
// test holds to what the backend writes for its default records.

import recordDefaults from "./recordDefaults.json";
import type { BadgeStyle, CloneProxyConfig, IconStyleConfig, ProxyScheme, SymlinkShareOptions } from "./types";

// Fresh copies, so that a caller may change its own.
export function defaultIconStyle(): IconStyleConfig {
  return { ...recordDefaults.iconStyle, badgeStyle: recordDefaults.iconStyle.badgeStyle as BadgeStyle };
}

export function defaultSymlinkShare(): SymlinkShareOptions {
  return { ...recordDefaults.symlinkShare };
}

export function defaultProxy(): CloneProxyConfig {
  return { ...recordDefaults.proxy, scheme: recordDefaults.proxy.scheme as ProxyScheme };
}

export const defaultProxyPort = recordDefaults.proxy.port;
