import type { ProxyScheme } from "../api/types";
import type { WorkingCopy } from "./editing";
import { FieldRow, ToggleRow } from "./FieldRow";
import { portDigits } from "./textLists";

const proxySchemes: [ProxyScheme, string][] = [
  ["http", "HTTP"],
  ["https", "HTTPS"],
  ["socks5", "SOCKS5"],
];

interface NetworkTabProps extends WorkingCopy {
  // The port as typed; the record gets it when the field is left.
  portText: string;
  portInvalid: boolean;
  onPortText: (text: string) => void;
  onPortLeave: () => void;
}

export function NetworkTab({ working, t, editProxy, portText, portInvalid, onPortText, onPortLeave }: NetworkTabProps) {
  // While the proxy is off its fields are disabled but keep and show the
  // values the record still carries.
  const proxyOff = !working.proxy.isEnabled;
  return (
    <div className="panel-box">
      <ToggleRow checked={working.proxy.isEnabled} onChange={(isEnabled) => editProxy({ isEnabled })}>
        <b>{t("proxyEnabled")}</b>
      </ToggleRow>
      <div className="grid-2">
        <FieldRow label={t("proxyScheme")}>
          <select
            className="input-glass"
            disabled={proxyOff}
            value={working.proxy.scheme}
            onChange={(event) => editProxy({ scheme: event.target.value as ProxyScheme })}
          >
            {proxySchemes.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </FieldRow>
        <FieldRow label={t("proxyPort")} error={portInvalid ? t("proxyPortInvalid") : undefined}>
          <input
            className={portInvalid ? "input-glass invalid" : "input-glass"}
            inputMode="numeric"
            aria-invalid={portInvalid}
            disabled={proxyOff}
            value={portText}
            onChange={(event) => onPortText(portDigits(event.target.value))}
            onBlur={onPortLeave}
          />
        </FieldRow>
      </div>
      <FieldRow label={t("proxyHost")}>
        <input
          className="input-glass"
          disabled={proxyOff}
          placeholder="127.0.0.1 / proxy.company.local"
          value={working.proxy.host}
          onChange={(event) => editProxy({ host: event.target.value })}
        />
      </FieldRow>
      <FieldRow label={t("proxyBypass")}>
        <input
          className="input-glass"
          disabled={proxyOff}
          value={working.proxy.bypassList}
          onChange={(event) => editProxy({ bypassList: event.target.value })}
        />
      </FieldRow>
    </div>
  );
}
