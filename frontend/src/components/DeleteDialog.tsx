import { useState } from "react";
import { Trash2, TriangleAlert } from "lucide-react";
import type { CloneView } from "../api/types";
import { formatBytes } from "../texts/format";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import { ModalFrame } from "./ModalFrame";

export interface DeleteDialogProps {
  item: CloneView;
  lang: Lang;
  onClose: () => void;
  onConfirm: (deleteProfileData: boolean) => void;
}

export function DeleteDialog({ item, lang, onClose, onConfirm }: DeleteDialogProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const [deleteProfileData, setDeleteProfileData] = useState(true);
  const { storage } = item;
  const shortcutAndIcons = storage.shortcutBytes + storage.iconBytes;

  const footer = (
    <>
      <button type="button" className="btn btn-glass" onClick={onClose}>
        {t("cancel")}
      </button>
      <button type="button" className="btn btn-danger" onClick={() => onConfirm(deleteProfileData)}>
        <Trash2 size={13} /> {t("deleteConfirmBtn")}
      </button>
    </>
  );

  return (
    <ModalFrame
      label={t("deleteTitle")}
      width="min(480px, 100%)"
      headingStyle={{ color: "#fca5a5" }}
      heading={
        <>
          <TriangleAlert size={16} /> {t("deleteTitle")}
        </>
      }
      onClose={onClose}
      footer={footer}
    >
      <div style={{ fontWeight: 700, fontSize: 14 }}>{item.clone.name}</div>
      <div className="hint-text" style={{ fontSize: 12 }}>
        {t("deleteWarn")}
      </div>
      <div className="panel-box">
        <div className="storage-row">
          <span>{t("shortcutSize")}</span>
          <b>{formatBytes(shortcutAndIcons)}</b>
        </div>
        <div className="storage-row">
          <span>
            {t("profileDataSize")} ({storage.profileFileCount} {t("fileCount")})
          </span>
          <b>{formatBytes(storage.profileDataBytes)}</b>
        </div>
        <div className="storage-row total">
          <span>{t("totalFreed")}</span>
          <span>{formatBytes(deleteProfileData ? storage.totalBytes : shortcutAndIcons)}</span>
        </div>
      </div>
      <label className="toggle-row">
        <input type="checkbox" checked={deleteProfileData} onChange={(event) => setDeleteProfileData(event.target.checked)} />
        <span>
          {t("deleteDataCheckbox")} (<b>{formatBytes(storage.profileDataBytes)}</b>)
        </span>
      </label>
    </ModalFrame>
  );
}
