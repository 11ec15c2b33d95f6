import { Field, fieldsPage } from "../storagePages";

const automount = (v: unknown) => (v === true ? "Yes" : v === false ? "No" : "-");

export default fieldsPage("v1", "ServiceAccount", (_, object) => <Field name="Automount Token">{automount(object().automountServiceAccountToken)}</Field>, { deletable: true });
