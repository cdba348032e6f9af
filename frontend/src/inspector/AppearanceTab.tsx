import { api } from "../api";
import type { BadgeStyle, CloneInstance } from "../api/types";
import { initials } from "../components/CloneCard";
import { colorPalette } from "../texts/format";
import type { WorkingCopy } from "./editing";
import { FieldRow, ToggleRow } from "./FieldRow";

const badgeStyles: [BadgeStyle, string][] = [
  ["outlinedLabel", "Outlined Label"],
  ["topRightTag", "Top-Right Tag"],
  ["cornerPill", "Corner Pill"],
  ["bottomBanner", "Bottom Ribbon"],
  ["ringOnly", "Ring Only"],
  ["none", "None"],
];

interface AppearanceTabProps extends WorkingCopy {
  iconDataUrl: string | null | undefined;
}

export function AppearanceTab({ working, t, edit, editIcon, iconDataUrl }: AppearanceTabProps) {
  const chooseIcon = async () => {
    const path = await api.pickImageFile(t("customIcon"));
    if (path !== null) editIcon({ customIconImagePath: path });
  };

  return (
    <>
      <FieldRow
        label={t("cloneName")}
        hint={working.kind === "webApp" ? working.webUrl : `${t("sourceApp")}: ${working.sourceAppName}`}
      >
        <input className="input-glass" value={working.name} onChange={(event) => edit({ name: event.target.value })} />
      </FieldRow>
      {working.kind === "webApp" && (
        <FieldRow label={t("webUrl")}>
          <input className="input-glass" value={working.webUrl ?? ""} onChange={(event) => edit({ webUrl: event.target.value })} />
        </FieldRow>
      )}
      <div className="panel-box">
        <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
          {typeof iconDataUrl === "string" && iconDataUrl !== "" ? (
            <img src={iconDataUrl} alt={working.name} style={{ width: 54, height: 54, borderRadius: 13 }} />
          ) : (
            <div className="brand-logo" style={{ width: 54, height: 54 }}>
              {initials(working.name)}
            </div>
          )}
          <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            <b>{t("customIcon")}</b>
            <div style={{ display: "flex", gap: 6 }}>
              <button type="button" className="btn btn-glass" onClick={() => void chooseIcon().catch(() => {})}>
                {t("browse")}
              </button>
              {working.iconStyle.customIconImagePath !== null && (
                <button type="button" className="btn btn-glass" onClick={() => editIcon({ customIconImagePath: null })}>
                  {t("reset")}
                </button>
              )}
            </div>
          </div>
        </div>
        <div className="grid-2">
          <FieldRow label={t("badgeStyle")}>
            <select
              className="input-glass"
              value={working.iconStyle.badgeStyle}
              onChange={(event) => editIcon({ badgeStyle: event.target.value as BadgeStyle })}
            >
              {badgeStyles.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </FieldRow>
          <FieldRow label={t("badgeText")}>
            <input
              className="input-glass"
              maxLength={10}
              value={working.iconStyle.badgeText}
              onChange={(event) => editIcon({ badgeText: event.target.value })}
            />
          </FieldRow>
        </div>
        <FieldRow label={t("badgeColor")} group>
          <div className="color-swatches">
            {colorPalette.map((color) => (
              <button
                key={color}
                type="button"
                aria-label={color}
                aria-pressed={working.iconStyle.badgeColorHex === color}
                className={working.iconStyle.badgeColorHex === color ? "swatch active" : "swatch"}
                style={{ background: color }}
                onClick={() => editIcon({ badgeColorHex: color })}
              />
            ))}
          </div>
        </FieldRow>
        <ToggleRow checked={working.iconStyle.showRing} onChange={(showRing) => editIcon({ showRing })}>
          {t("showRing")}
        </ToggleRow>
      </div>
      <div className="panel-box">
        <FieldRow label={t("appearance")}>
          <select
            className="input-glass"
            value={working.appearance}
            onChange={(event) => edit({ appearance: event.target.value as CloneInstance["appearance"] })}
          >
            <option value="followSystem">{t("followSystem")}</option>
            <option value="light">{t("light")}</option>
            <option value="dark">{t("dark")}</option>
          </select>
        </FieldRow>
        <FieldRow label={t("notesLabel")}>
          <textarea
            className="input-glass"
            rows={2}
            placeholder={t("notesPlaceholder")}
            value={working.notes}
            onChange={(event) => edit({ notes: event.target.value })}
          />
        </FieldRow>
      </div>
    </>
  );
}
