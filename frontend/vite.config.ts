import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The desktop assets module embeds exactly these three files by name, so the
// build writes one script and one style sheet with fixed names and nothing else.
export const scriptAsset = "assets/index-CC2B2PUI.js";
export const styleAsset = "assets/index-CZvx_Jm1.css";

// A build folder may ask for its own output folder, so that builds in several
// folders never write into one another's page.
declare const process: { env: Record<string, string | undefined> };
const outDir = process.env.MIRROVANE_PAGE_OUT_DIR || "dist";

export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir,
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: scriptAsset,
        chunkFileNames: scriptAsset,
        assetFileNames: (asset) => {
          const names = asset.names ?? [];
          if (names.some((name) => name.endsWith(".css"))) return styleAsset;
          return "assets/[name][extname]";
        },
        codeSplitting: false,
      },
    },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.mjs"],
    environment: "node",
  },
});
