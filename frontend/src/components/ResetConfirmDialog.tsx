import { RotateCcw } from "lucide-react";
import type { CloneInstance } from "../api/types";
import { inLanguage } from "../operations/operationTexts";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import { ModalFrame } from "./ModalFrame";

// Resetting wipes logins and everything else in the clone's profile, so it is
// asked once here while the settings want it (confirmBeforeReset).
export const resetWarning = {
  en: "This saves your edits and permanently wipes this clone's isolated profile data (logins, cookies, app settings), then rebuilds its shortcut. This cannot be undone.",
  tr: "Bu işlem düzenlemelerinizi kaydeder ve bu klonun izole profil verilerini (oturumlar, çerezler, uygulama ayarları) kalıcı olarak siler, ardından kısayolunu yeniler. Geri alınamaz.",
};

export interface ResetConfirmDialogProps {
  clone: CloneInstance;
  lang: Lang;
  onClose: () => void;
  onConfirm: () => void;
}

export function ResetConfirmDialog({ clone, lang, onClose, onConfirm }: ResetConfirmDialogProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const footer = (
    <>
      <button type="button" className="btn btn-glass" onClick={onClose}>
        {t("cancel")}
      </button>
      <button type="button" className="btn btn-danger" onClick={onConfirm}>
        <RotateCcw size={13} /> {t("resetProfileData")}
      </button>
    </>
  );
  return (
    <ModalFrame
      label={t("resetProfileData")}
      width="min(480px, 100%)"
      headingStyle={{ color: "#fca5a5" }}
      heading={
        <>
          <RotateCcw size={16} /> {t("resetProfileData")}
        </>
      }
      onClose={onClose}
      footer={footer}
    >
      <div style={{ fontWeight: 700, fontSize: 14 }}>{clone.name}</div>
      <div className="hint-text" style={{ fontSize: 12 }}>
        {inLanguage(resetWarning, lang)}
      </div>
    </ModalFrame>
  );
}
