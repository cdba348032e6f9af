import type { CloneInstance, SymlinkShareOptions } from "../api/types";
import type { LabelKey } from "../texts/labels";

// What every inspector tab gets: the working copy and the ways to change it.
export interface WorkingCopy {
  working: CloneInstance;
  t: (key: LabelKey) => string;
  edit: (change: Partial<CloneInstance>) => void;
  editIcon: (change: Partial<CloneInstance["iconStyle"]>) => void;
  editProxy: (change: Partial<CloneInstance["proxy"]>) => void;
  editShare: (change: Partial<SymlinkShareOptions>) => void;
}
