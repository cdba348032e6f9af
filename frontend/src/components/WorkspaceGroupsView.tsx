import { useState } from "react";
import { Play, Plus, Trash2 } from "lucide-react";
import type { CloneView, CloneWorkspaceGroup } from "../api/types";
import { newGroup, randomUuid, toggleMember } from "../groups/newGroup";
import { groupRowTarget, removalFocusOrder, useFocusRequest } from "../operations/focusAfter";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";

export interface WorkspaceGroupsViewProps {
  lang: Lang;
  groups: CloneWorkspaceGroup[];
  clones: CloneView[];
  busy: boolean;
  onSaveGroup: (group: CloneWorkspaceGroup) => Promise<void>;
  onDeleteGroup: (id: string) => Promise<void>;
  onLaunchGroup: (group: CloneWorkspaceGroup) => void;
}

const ignoreFailure = () => {};
const newGroupField = "input[data-new-group-name]";

export function WorkspaceGroupsView({ lang, groups, clones, busy, onSaveGroup, onDeleteGroup, onLaunchGroup }: WorkspaceGroupsViewProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const [name, setName] = useState("");
  const [chosen, setChosen] = useState<string[]>([]);
  const ready = name.trim() !== "" && chosen.length > 0 && !busy;
  const focusAfter = useFocusRequest();

  // Focus moves to the next group's row, the one before, or once none is
  // left to the field that names a new group.
  const remove = (id: string) => {
    const order = removalFocusOrder(groups.map((group) => group.id), id);
    onDeleteGroup(id)
      .then(() => focusAfter([...order.map(groupRowTarget), newGroupField]))
      .catch(ignoreFailure);
  };

  // The button goes out of use with its emptied form: the new group's row
  // takes focus, or the name field when the save failed.
  const create = () => {
    if (!ready) return;
    const group = newGroup(name, chosen, groups.length, new Date(), randomUuid());
    onSaveGroup(group).then(
      () => focusAfter([groupRowTarget(group.id), newGroupField]),
      () => focusAfter([newGroupField]),
    );
    setName("");
    setChosen([]);
  };

  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 14 }}>
      <div>
        <h2 style={{ fontSize: 16 }}>{t("groupsTitle")}</h2>
        <div className="hint-text" style={{ marginTop: 4 }}>
          {t("groupsDesc")}
        </div>
      </div>
      <div className="panel-box">
        <div style={{ display: "flex", gap: 8 }}>
          <input
            className="input-glass"
            data-new-group-name=""
            aria-label={t("groupNamePlaceholder")}
            placeholder={t("groupNamePlaceholder")}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <button type="button" className="btn btn-primary" disabled={!ready} onClick={create}>
            <Plus size={12} /> {t("newGroup")}
          </button>
        </div>
        <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
          {clones.map((item) => (
            <button
              key={item.clone.id}
              type="button"
              className={chosen.includes(item.clone.id) ? "btn btn-primary" : "btn btn-glass"}
              aria-pressed={chosen.includes(item.clone.id)}
              onClick={() => setChosen((current) => toggleMember(current, item.clone.id))}
            >
              {item.clone.name}
            </button>
          ))}
        </div>
      </div>
      <div className="clone-list">
        {groups.map((group) => (
          <div key={group.id} className="app-catalog-row" role="group" aria-label={group.name} tabIndex={-1} data-group-id={group.id}>
            <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
              <span style={{ width: 10, height: 10, borderRadius: "50%", background: group.colorHex, flexShrink: 0 }} />
              <b>{group.name}</b>
              <span className="pill">{group.cloneIds.length} klon</span>
            </div>
            <div style={{ display: "flex", gap: 6, flexShrink: 0 }}>
              <button type="button" className="btn btn-primary" disabled={busy} onClick={() => onLaunchGroup(group)}>
                <Play size={12} /> {t("launchGroup")}
              </button>
              <button
                type="button"
                className="btn btn-danger btn-icon"
                aria-label={t("delete")}
                disabled={busy}
                onClick={() => remove(group.id)}
              >
                <Trash2 size={13} />
              </button>
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
