<?xml version="1.0" ?>
<Version FileVersion="1" />
<SceneObject type="vesseltree" file="inside.ves" />
<SceneObject type="vesseltree" file="outside.ves" />
<SceneObject type="vesseltree" file="pipe.ves" />
<SceneObject type="vesseltree" file="folder.ves" />
<SceneObject type="vesseltree" file="../outside.ves" />
<SceneObject type="vesseltree" file="missing.ves" />
<SceneObject type="image" file="points.mps" />
