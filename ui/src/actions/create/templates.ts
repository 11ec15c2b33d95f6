// Example manifests the create dialog starts from, by kind.

const TEMPLATES: Record<string, string> = {
  Namespace: `apiVersion: v1
kind: Namespace
metadata:
  name: example
`,
  Deployment: `apiVersion: apps/v1
kind: Deployment
metadata:
  name: example
  namespace: default
spec:
  replicas: 3
  selector:
    matchLabels:
      app: nginx
  template:
    metadata:
      labels:
        app: nginx
    spec:
      containers:
        - name: nginx
          image: nginx:1.27
          ports:
            - containerPort: 80
`,
  ReplicaSet: `apiVersion: apps/v1
kind: ReplicaSet
metadata:
  name: example
  namespace: default
spec:
  replicas: 3
  selector:
    matchLabels:
      app: nginx
  template:
    metadata:
      labels:
        app: nginx
    spec:
      containers:
        - name: nginx
          image: nginx:1.27
`,
  StatefulSet: `apiVersion: apps/v1
kind: StatefulSet
metadata:
  name: example
  namespace: default
spec:
  serviceName: example
  replicas: 2
  selector:
    matchLabels:
      app: nginx
  template:
    metadata:
      labels:
        app: nginx
    spec:
      containers:
        - name: nginx
          image: nginx:1.27
          ports:
            - containerPort: 80
          volumeMounts:
            - name: data
              mountPath: /usr/share/nginx/html
  volumeClaimTemplates:
    - metadata:
        name: data
      spec:
        accessModes: ["ReadWriteOnce"]
        resources:
          requests:
            storage: 1Gi
`,
  ConfigMap: `apiVersion: v1
kind: ConfigMap
metadata:
  name: example
  namespace: default
data:
  # property-like keys
  player_initial_lives: "3"
  ui_properties_file_name: user-interface.properties
  # file-like keys
  game.properties: |
    enemy.types=aliens,monsters
    player.maximum-lives=5
`,
  DaemonSet: `apiVersion: apps/v1
kind: DaemonSet
metadata:
  name: example
  namespace: default
spec:
  selector:
    matchLabels:
      app: example
  template:
    metadata:
      labels:
        app: example
    spec:
      containers:
        - name: agent
          image: busybox:1.36
          command: ["sh", "-c", "sleep infinity"]
`,
  Service: `apiVersion: v1
kind: Service
metadata:
  name: example
  namespace: default
spec:
  selector:
    app: nginx
  ports:
    - protocol: TCP
      port: 80
      targetPort: 80
`,
  Secret: `apiVersion: v1
kind: Secret
metadata:
  name: example
  namespace: default
type: Opaque
stringData:
  password: change-me
`,
  CronJob: `apiVersion: batch/v1
kind: CronJob
metadata:
  name: example
  namespace: default
spec:
  schedule: "* * * * *"
  jobTemplate:
    spec:
      template:
        spec:
          restartPolicy: OnFailure
          containers:
            - name: hello
              image: busybox:1.36
              command: ["sh", "-c", "date; echo Hello"]
`,
  Pod: `apiVersion: v1
kind: Pod
metadata:
  name: example
  namespace: default
spec:
  containers:
    - name: nginx
      image: nginx:1.27
      ports:
        - containerPort: 80
`,
  Job: `apiVersion: batch/v1
kind: Job
metadata:
  name: example
  namespace: default
spec:
  backoffLimit: 4
  template:
    spec:
      restartPolicy: Never
      containers:
        - name: pi
          image: perl:5.34
          command: ["perl", "-Mbignum=bpi", "-wle", "print bpi(200)"]
`,
};

// The example of a known kind; any other kind gets its four lines, with a namespace when it takes one.
export function templateFor(apiVersion: string, kind: string, namespaced: boolean): string {
  const known = TEMPLATES[kind];
  if (known?.startsWith(`apiVersion: ${apiVersion}\n`)) return known;
  return `apiVersion: ${apiVersion}\nkind: ${kind}\nmetadata:\n  name: example\n${namespaced ? "  namespace: default\n" : ""}`;
}
