// The records' fields as the backend reads and writes them: the field tables
// (json::describe_record) of core/models, read from the C++ sources.

const sources = import.meta.glob<string>("../../../core/models/*.{h,cpp}", {
  query: "?raw",
  import: "default",
  eager: true,
});

export interface BackendField {
  key: string;
  // A required field must be sent; any other the backend fills with its default.
  required: boolean;
}

export function backendRecords(): Record<string, BackendField[]> {
  const records: Record<string, BackendField[]> = {};
  const table = /describe_record<\w+>\(\s*"(\w+)"([^;]*)\);/g;
  const field = /\b(required|with_default)<&\w+::\w+>\(\s*"(\w+)"\s*\)/g;
  for (const source of Object.values(sources)) {
    for (const [, name, body] of source.matchAll(table)) {
      records[name] = Array.from(body.matchAll(field), ([, kind, key]) => ({ key, required: kind === "required" }));
    }
  }
  return records;
}

export const backendKeys = (record: string): string[] => (backendRecords()[record] ?? []).map((each) => each.key).sort();
