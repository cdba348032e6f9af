import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from "react";

interface FieldRowProps {
  label: string;
  hint?: ReactNode;
  error?: string;
  // The control that the label names, given the id it must carry, when it is
  // not the one element of the row (a field with a button beside it). Without
  // it, a single element child gets the id itself.
  control?: (id: string) => ReactNode;
  // The row holds a set of buttons (swatches, choices) instead of one
  // control: the label names the set.
  group?: boolean;
  children?: ReactNode;
}

// One labelled field of a form: the label above its control, then a hint
// and, when the value cannot be taken, the message that says why. The label
// is the control's name and the hint and message its description, so a
// screen reader says what the field is instead of its value or placeholder.
export function FieldRow({ label, hint, error, control, group = false, children }: FieldRowProps) {
  const id = useId();
  const labelId = `${id}label`;
  const hintId = hint !== undefined ? `${id}hint` : undefined;
  const errorId = error !== undefined ? `${id}error` : undefined;
  const describedBy = [hintId, errorId].filter((part) => part !== undefined).join(" ") || undefined;
  let body: ReactNode = children;
  if (control) {
    body = control(id);
  } else if (!group && isValidElement(children)) {
    body = cloneElement(children as ReactElement<{ id?: string; "aria-describedby"?: string }>, {
      id,
      "aria-describedby": describedBy,
    });
  }
  return (
    <div className="field" role={group ? "group" : undefined} aria-labelledby={group ? labelId : undefined}>
      <label id={labelId} htmlFor={group ? undefined : id}>
        {label}
      </label>
      {body}
      {hint !== undefined && (
        <span className="hint-text" id={hintId}>
          {hint}
        </span>
      )}
      {error !== undefined && (
        <span className="field-error" id={errorId} role="alert">
          {error}
        </span>
      )}
    </div>
  );
}

export function ToggleRow({ checked, onChange, children }: { checked: boolean; onChange: (value: boolean) => void; children: ReactNode }) {
  return (
    <label className="toggle-row">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{children}</span>
    </label>
  );
}
